/*
 * Reads just enough of MP4 containers and pictures to report sizes and durations, and makes the
 * small images shown for them. mp4Boxes() lists one level of boxes, and probeMp4() calls it again
 * on the payload of "moov" and of each "trak" to reach the headers inside. headerOnlyMp4() writes
 * the same fields at the offsets probeMp4() reads, so the two must change together. Pictures go
 * through ImageSource, which sets up the reader for both decodeImage() and imageSize().
 */
#include "dev_media.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <algorithm>
#include <climits>

namespace devserver {

namespace {

constexpr int kLargestVideoEdge = 8192;

const Mp4Box *find(const QList<Mp4Box> &boxes, const char *type)
{
    // The result points into the list, so the list must outlive it; a temporary would not do.
    for (const Mp4Box &box : boxes) {
        if (box.type == type)
            return &box;
    }
    return nullptr;
}

void put32(QByteArray &out, quint32 value)
{
    char b[4];
    qToBigEndian(value, b);
    out.append(b, 4);
}

QByteArray box(const char *type, const QByteArray &content)
{
    QByteArray out;
    // A box's size counts its own 8 header bytes: 100 bytes of content give 108.
    put32(out, quint32(8 + content.size()));
    out.append(type, 4);
    out.append(content);
    return out;
}

} // namespace

// The boxes between `from` and `to`; stops at the first malformed header.
QList<Mp4Box> mp4Boxes(const QByteArray &bytes, qsizetype from, qsizetype to)
{
    QList<Mp4Box> boxes;
    qsizetype pos = from;
    while (pos + 8 <= to) {
        quint64 size = qFromBigEndian<quint32>(bytes.constData() + pos);
        qsizetype header = 8;
        // A size of 1 means that the real size follows the type as 64 bits, making the header 16
        // bytes long; 0 means that the box runs to the end of its parent.
        if (size == 1) {
            if (pos + 16 > to)
                break;
            size = qFromBigEndian<quint64>(bytes.constData() + pos + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - pos);
        }
        // Compared unsigned and before any cast, so a huge size cannot wrap. A box smaller than
        // its header would keep the loop from moving on, and one larger than the rest would lead
        // reads past the buffer.
        if (size < quint64(header) || size > quint64(to - pos))
            break;
        boxes.append({bytes.mid(pos + 4, 4), pos + header, pos + qsizetype(size)});
        pos += qsizetype(size);
    }
    return boxes;
}

std::optional<VideoInfo> probeMp4(const QByteArray &bytes)
{
    const QList<Mp4Box> top = mp4Boxes(bytes, 0, bytes.size());
    if (!find(top, "ftyp"))
        return std::nullopt;
    const Mp4Box *moov = find(top, "moov");
    if (!moov)
        return std::nullopt;
    const QList<Mp4Box> inMoov = mp4Boxes(bytes, moov->payload, moov->end);
    const Mp4Box *mvhd = find(inMoov, "mvhd");
    // 32 bytes cover the longer, version 1 layout, whose 64-bit duration ends at offset 32;
    // version 0 needs only 20.
    if (!mvhd || mvhd->end - mvhd->payload < 32)
        return std::nullopt;

    VideoInfo info;
    const char *m = bytes.constData() + mvhd->payload;
    const bool wide = m[0] == 1;
    const quint32 timescale = qFromBigEndian<quint32>(m + (wide ? 20 : 12));
    const quint64 duration =
        wide ? qFromBigEndian<quint64>(m + 24) : qFromBigEndian<quint32>(m + 16);
    // The duration is counted in timescale units: 9000 at 600 per second is 15000 ms. A timescale
    // of zero leaves it at 0 instead of dividing by it.
    if (timescale > 0)
        info.durationMs = int(std::min<quint64>(duration * 1000 / timescale, INT_MAX));

    for (const Mp4Box &trak : inMoov) {
        if (trak.type != "trak")
            continue;
        const QList<Mp4Box> inTrak = mp4Boxes(bytes, trak.payload, trak.end);
        const Mp4Box *tkhd = find(inTrak, "tkhd");
        if (!tkhd || tkhd->end - tkhd->payload < 84)
            continue;
        // Width and height close the header, as 16.16 fixed-point numbers.
        const char *t = bytes.constData() + tkhd->end - 8;
        const int width = int(qFromBigEndian<quint32>(t) >> 16);
        const int height = int(qFromBigEndian<quint32>(t + 4) >> 16);
        // Audio tracks carry a size of zero and are passed over. The first track with a real size
        // ends the search, even when it is too large to be reported.
        if (width > 0 && height > 0) {
            if (width <= kLargestVideoEdge && height <= kLargestVideoEdge) {
                info.width = width;
                info.height = height;
            }
            break;
        }
    }
    return info;
}

QByteArray headerOnlyMp4(int width, int height, int durationMs)
{
    QByteArray ftyp("isom");
    put32(ftyp, 0x200);
    ftyp.append("isomiso2mp41");

    QByteArray mvhd(100, '\0');
    // With 1000 units per second, durationMs can be stored as it is.
    qToBigEndian<quint32>(1000, mvhd.data() + 12); // timescale: milliseconds
    qToBigEndian<quint32>(quint32(durationMs), mvhd.data() + 16);
    qToBigEndian<quint32>(0x00010000, mvhd.data() + 20); // rate 1.0
    qToBigEndian<quint16>(0x0100, mvhd.data() + 24);     // volume 1.0
    qToBigEndian<quint32>(2, mvhd.data() + 96);          // next track id

    QByteArray tkhd(84, '\0');
    tkhd[3] = 3; // enabled, in movie
    qToBigEndian<quint32>(1, tkhd.data() + 12);
    qToBigEndian<quint32>(quint32(durationMs), tkhd.data() + 20);
    // Identity matrix.
    qToBigEndian<quint32>(0x00010000, tkhd.data() + 40);
    qToBigEndian<quint32>(0x00010000, tkhd.data() + 56);
    qToBigEndian<quint32>(0x40000000, tkhd.data() + 72);
    // The size must stay below 65536 to fit the upper 16 bits. These are the last 8 of the 84
    // bytes, where probeMp4() looks for them.
    qToBigEndian<quint32>(quint32(width) << 16, tkhd.data() + 76);
    qToBigEndian<quint32>(quint32(height) << 16, tkhd.data() + 80);

    return box("ftyp", ftyp) + box("moov", box("mvhd", mvhd) + box("trak", box("tkhd", tkhd)));
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace {

// A reader over bytes in memory that turns pictures by their orientation tag.
struct ImageSource {
    // The reader keeps a plain pointer to the buffer. Members are destroyed in reverse order, so
    // buffer must stay declared before reader.
    explicit ImageSource(const QByteArray &bytes)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setAutoTransform(true);
    }
    QBuffer buffer;
    QImageReader reader;
};

} // namespace

std::optional<DecodedImage> decodeImage(const QByteArray &bytes)
{
    ImageSource source(bytes);
    QImageReader &reader = source.reader;
    if (!reader.canRead())
        return std::nullopt;
    DecodedImage decoded;
    // Format and frame count are asked for before read() moves the reader on. A GIF with a single
    // frame counts as still.
    decoded.format = reader.format();
    decoded.animated = reader.supportsAnimation() && reader.imageCount() != 1;
    decoded.image = reader.read();
    if (decoded.image.isNull())
        return std::nullopt;
    return decoded;
}

std::optional<QSize> imageSize(const QByteArray &bytes)
{
    ImageSource source(bytes);
    QImageReader &reader = source.reader;
    if (!reader.canRead())
        return std::nullopt;
    QSize size = reader.size();
    if (size.isValid()) {
        // The stored size is before the orientation tag turns the picture.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        return size;
    }
    // Some formats give no size up front, so the picture is decoded after all; read() has already
    // turned it.
    const QImage image = reader.read();
    return image.isNull() ? std::nullopt : std::optional<QSize>(image.size());
}

QImage fitWithin(const QImage &image, int edge)
{
    if (image.width() <= edge && image.height() <= edge)
        return image;
    // 1600x900 with an edge of 400 becomes 400x225.
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage centredSquare(const QImage &image, int edge)
{
    const int side = std::min(image.width(), image.height());
    // 1600x900 gives a side of 900 cut out at x = 350, y = 0. Unlike fitWithin(), this also
    // enlarges small pictures.
    const QImage square =
        image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    return square.scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage posterPlaceholder(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0x2b, 0x2d, 0x31));
    gradient.setColorAt(1, QColor(0x40, 0x44, 0x4b));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    // The play sign grows with the shorter side: 1280x720 gives r = 90 and a disc of radius 144.
    // The floor of 4 keeps it visible on tiny posters.
    const qreal r = std::max(4.0, std::min(width, height) / 8.0);
    const QPointF c(width / 2.0, height / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(c, r * 1.6, r * 1.6);
    QPainterPath triangle;
    triangle.moveTo(c + QPointF(-r * 0.6, -r));
    triangle.lineTo(c + QPointF(r, 0));
    triangle.lineTo(c + QPointF(-r * 0.6, r));
    triangle.closeSubpath();
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawPath(triangle);
    return image;
}

} // namespace devserver
