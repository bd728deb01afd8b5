#include "image_cache.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

namespace orvell {

ImageCache &ImageCache::instance()
{
    static ImageCache cache;
    return cache;
}

template <typename T>
std::optional<T> ImageCache::Lru<T>::find(const Key &key)
{
    const auto found = index.constFind(key);
    if (found == index.constEnd())
        return std::nullopt;
    order.splice(order.begin(), order, *found);
    return order.front().value;
}

template <typename T>
void ImageCache::Lru<T>::insert(const Key &key, const T &value, qint64 cost)
{
    remove(key);
    if (cost > budget)
        return;
    order.push_front({key, value, cost});
    index.insert(key, order.begin());
    used += cost;
    trim();
}

template <typename T>
void ImageCache::Lru<T>::remove(const Key &key)
{
    const auto found = index.find(key);
    if (found == index.end())
        return;
    used -= (*found)->cost;
    order.erase(*found);
    index.erase(found);
}

template <typename T>
void ImageCache::Lru<T>::trim()
{
    while (used > budget && !order.empty()) {
        used -= order.back().cost;
        index.remove(order.back().key);
        order.pop_back();
    }
}

template <typename T>
void ImageCache::Lru<T>::clear()
{
    order.clear();
    index.clear();
    used = 0;
}

void ImageCache::setBudget(qint64 bytes)
{
    m_images.budget = std::max<qint64>(bytes, 0);
    m_images.trim();
}

std::optional<QImage> ImageCache::find(const QString &fileId, int width)
{
    return m_images.find({fileId, width});
}

void ImageCache::insert(const QString &fileId, int width, const QImage &image)
{
    if (image.isNull())
        return;
    m_images.insert({fileId, width}, image, image.sizeInBytes());
}

void ImageCache::setAnimationBudget(qint64 bytes)
{
    m_animations.budget = std::max<qint64>(bytes, 0);
    m_animations.trim();
}

std::optional<QByteArray> ImageCache::findAnimation(const QString &fileId)
{
    return m_animations.find({fileId, kWholeFile});
}

void ImageCache::insertAnimation(const QString &fileId, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_animations.insert({fileId, kWholeFile}, bytes, bytes.size());
}

void ImageCache::clear()
{
    m_images.clear();
    m_animations.clear();
}

namespace {

// A reader over the bytes, which it shares rather than copies.
struct Reading {
    explicit Reading(const QByteArray &bytes)
        : data(bytes)
        , buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
};

struct GifShape {
    QSize canvas;
    int frames = 0;
};

int le16(const QByteArray &bytes, qsizetype at)
{
    return quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8);
}

// Walks a GIF's blocks without decoding them. Qt's handler reports a frame's size instead of
// the screen's when the screen is large, yet decodes every frame onto the whole screen. The
// canvas here is the screen, widened to any frame that reaches beyond it (decoders differ on
// those). A file cut short counts what it holds.
std::optional<GifShape> gifShape(const QByteArray &bytes)
{
    if (!bytes.startsWith("GIF87a") && !bytes.startsWith("GIF89a"))
        return std::nullopt;
    if (bytes.size() < 13)
        return GifShape{};
    GifShape shape{QSize(le16(bytes, 6), le16(bytes, 8)), 0};
    const auto colourTable = [](quint8 packed) {
        return (packed & 0x80) ? qsizetype(3) << ((packed & 0x07) + 1) : 0;
    };
    // Sub-blocks: a length byte, that many bytes, until a length of 0. Returns the position
    // after them, or -1 when the data ends first.
    const auto skipSubBlocks = [&bytes](qsizetype at) -> qsizetype {
        while (at < bytes.size()) {
            const quint8 length = quint8(bytes.at(at));
            at += 1 + length;
            if (length == 0)
                return at;
        }
        return -1;
    };
    qsizetype at = 13 + colourTable(quint8(bytes.at(10)));
    while (at >= 0 && at < bytes.size()) {
        const char block = bytes.at(at);
        if (block == 0x21 && at + 2 <= bytes.size()) { // extension: label, sub-blocks
            at = skipSubBlocks(at + 2);
        } else if (block == 0x2C && at + 10 <= bytes.size()) { // image descriptor
            const int right = le16(bytes, at + 1) + le16(bytes, at + 5);
            const int bottom = le16(bytes, at + 3) + le16(bytes, at + 7);
            shape.canvas = shape.canvas.expandedTo(QSize(right, bottom));
            ++shape.frames;
            at += 10 + colourTable(quint8(bytes.at(at + 9)));
            at = at < bytes.size() ? skipSubBlocks(at + 1) : -1; // past the LZW code size
        } else {
            break; // the trailer, or something no decoder gets past either
        }
    }
    return shape;
}

DecodeVerdict judge(QImageReader &reader, const QByteArray &bytes, const DecodeLimits &limits)
{
    if (!reader.canRead())
        return DecodeVerdict::refused;
    // The handlers read the size from the header; a format that cannot tell it without
    // decoding is not trusted with memory.
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return DecodeVerdict::refused;
    // Counting frames walks the file's blocks without decoding them. A count the handler
    // cannot tell (0) leaves the first frame only.
    int frames = reader.supportsAnimation() ? reader.imageCount() : 1;
    if (const std::optional<GifShape> gif = gifShape(bytes)) {
        size = size.expandedTo(gif->canvas);
        frames = std::max(frames, gif->frames);
    }
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > limits.maxPixels)
        return DecodeVerdict::refused;
    if (!reader.supportsAnimation())
        return DecodeVerdict::still;
    if (frames <= 1)
        return DecodeVerdict::still;
    if (frames > limits.maxFrames || pixels * 4 * frames > limits.maxAnimationBytes)
        return DecodeVerdict::refused;
    return DecodeVerdict::animated;
}

} // namespace

DecodeVerdict inspect(const QByteArray &bytes, const DecodeLimits &limits)
{
    if (bytes.isEmpty())
        return DecodeVerdict::refused;
    Reading reading(bytes);
    return judge(reading.reader, bytes, limits);
}

QImage decodeStill(const QByteArray &bytes, const DecodeLimits &limits)
{
    if (inspect(bytes, limits) == DecodeVerdict::refused)
        return {};
    // A reader of its own: inspecting may have moved the first one past the first frame.
    Reading reading(bytes);
    return reading.reader.read();
}

} // namespace orvell
