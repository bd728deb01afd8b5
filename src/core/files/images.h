#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

namespace orvell {

// An image the decoder cannot read (AVIF, HEIC, damaged bytes). what() is the text shown.
class UnsupportedImageException : public std::exception {
public:
    UnsupportedImageException();
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// These decode and encode on the calling thread: images pasted or chosen for upload are small
// enough that doing it inline costs less than any hand-off would.

// PNG and JPEG pass unchanged, animations pass unchanged, any other still image becomes PNG.
// Throws UnsupportedImageException when the bytes cannot be decoded.
QByteArray ensureWebImage(const QByteArray &bytes);

// The centred square of a still image, at most 512x512, as PNG, with the name it should be
// uploaded under. An animation is returned unchanged with its name.
// Throws UnsupportedImageException when the bytes cannot be decoded.
std::pair<QString, QByteArray> prepareSquareImage(const QString &name, const QByteArray &bytes);

// "photo.jpeg" -> "photo.png"; no usable stem -> "image.png".
QString pngFileName(const QString &name);

} // namespace orvell
