/*
 * Prepares picture bytes for upload, turning stills into PNG and leaving animations as they came,
 * because only the first frame is ever decoded. ensureWebImage looks at the leading bytes first
 * and decodes only what is neither PNG nor JPEG. prepareSquareImage has to decode everything, so a
 * damaged PNG throws there but passes through ensureWebImage.
 */
#include "files/images.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRectF>
#include <algorithm>

namespace orvell {

namespace {

constexpr int kMaxSquareEdge = 512;

bool looksLikePng(const QByteArray &bytes)
{
    return bytes.size() > 8 && bytes.startsWith("\x89PNG");
}

bool looksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

struct Decoded {
    QImage first;
    bool animated = false;
};

Decoded decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    Decoded decoded;
    // A count of 0 or 1 is handled as a still, including when the reader cannot tell how many
    // frames there are.
    decoded.animated = reader.imageCount() >= 2;
    // Read for animations too, so that undecodable bytes throw whatever the frame count.
    decoded.first = reader.read();
    if (decoded.first.isNull())
        throw UnsupportedImageException();
    return decoded;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QImage centredSquare(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    const int side = std::min(width, height);
    const int edge = std::min(side, kMaxSquareEdge);
    QImage square;
    // 640x480 leaves 160 spare columns and is copied from x = 80. 101x100 leaves 1, so the square
    // starts at x = 0.5 and has to be drawn instead.
    if ((width - side) % 2 == 0 && (height - side) % 2 == 0) {
        square = image.copy((width - side) / 2, (height - side) / 2, side, side);
    } else {
        // A half-pixel offset: sample the centre exactly rather than rounding it off.
        square = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, side, side), image,
                          QRectF((width - side) / 2.0, (height - side) / 2.0, side, side));
    }
    // Small images are never enlarged: 300x200 stays a 200 square, while 800x600 is cropped to 600
    // and then scaled to 512.
    if (edge == side)
        return square;
    // Area-averaged scaling: a plain bilinear draw would alias a large downscale.
    return square.scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

UnsupportedImageException::UnsupportedImageException()
    : m_message(QStringLiteral("Этот формат картинки не поддерживается (например, AVIF или "
                               "HEIC). Сохраните её как PNG или JPG и попробуйте снова"))
    , m_utf8(m_message.toUtf8())
{}

QByteArray ensureWebImage(const QByteArray &bytes)
{
    if (looksLikePng(bytes) || looksLikeJpeg(bytes))
        return bytes;
    const Decoded decoded = decode(bytes);
    if (decoded.animated)
        return bytes;
    return encodePng(decoded.first);
}

std::pair<QString, QByteArray> prepareSquareImage(const QString &name, const QByteArray &bytes)
{
    const Decoded decoded = decode(bytes);
    if (decoded.animated)
        return {name, bytes};
    return {pngFileName(name), encodePng(centredSquare(decoded.first))};
}

QString pngFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Catches both no dot (-1) and a leading dot (0), as in ".png". Only the last extension is
    // replaced: "a.tar.gz" becomes "a.tar.png".
    if (dot <= 0)
        return QStringLiteral("image.png");
    return name.left(dot) + QStringLiteral(".png");
}

} // namespace orvell
