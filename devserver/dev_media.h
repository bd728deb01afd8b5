#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <optional>

namespace devserver {

// What the service learns from an MP4 / QuickTime container without decoding it.
struct VideoInfo {
    int width = 0; // 0 for audio-only files
    int height = 0;
    int durationMs = 0;
};

// One box of an MP4 / QuickTime container: its four-letter type and where its content lies.
struct Mp4Box {
    QByteArray type;
    qsizetype payload = 0; // offset of the content
    qsizetype end = 0;     // offset after the box
};
// The boxes between `from` and `to`; stops at the first malformed header.
QList<Mp4Box> mp4Boxes(const QByteArray &bytes, qsizetype from, qsizetype to);

// Reads the movie and track headers; nullopt when the bytes are no such container.
// Sizes beyond 8192 pixels are taken as unknown (0) so that nobody renders a poster that big.
std::optional<VideoInfo> probeMp4(const QByteArray &bytes);

// A container holding only the header boxes: enough for the service to report a size and a
// duration. Used by the demo data and the tests; no player can show it.
QByteArray headerOnlyMp4(int width, int height, int durationMs);

QByteArray pngBytes(const QImage &image);

struct DecodedImage {
    QImage image;      // the first frame, turned upright
    QByteArray format; // "png", "jpeg", "gif", ...
    bool animated = false;
};
// nullopt when the bytes are no picture Qt can read.
std::optional<DecodedImage> decodeImage(const QByteArray &bytes);
// The size without decoding the pixels, when the format tells it.
std::optional<QSize> imageSize(const QByteArray &bytes);

// Scaled down (never up) to fit a `edge` x `edge` box.
QImage fitWithin(const QImage &image, int edge);
// The centred square of the picture, scaled to `edge` x `edge`.
QImage centredSquare(const QImage &image, int edge);

// A stand-in for a video's first frame: the service does not decode video.
QImage posterPlaceholder(int width, int height);

} // namespace devserver
