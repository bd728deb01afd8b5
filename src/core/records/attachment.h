#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace orvell {

// A stored file attached to a message (also a sound, a link preview's picture).
struct Attachment {
    QString id; // file id
    QString filename;
    QString contentType;
    qint64 size = 0; // bytes
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> kind; // "voice", "video" (round note) or none for an ordinary file
    std::optional<int> durationMs;
    QByteArray waveform; // bar heights 0..255
    bool asFile = false; // the sender asked for a plain file instead of a picture or video

    static Attachment decode(const QJsonValue &json);

    static constexpr qint64 kInlineVideoMaxBytes = 20 * 1024 * 1024;
    static constexpr qint64 kAutoplayMaxBytes = 10 * 1024 * 1024;
    static constexpr int kInlineVideoMaxMs = 180'000;

    bool isImage() const;
    bool isVideo() const;
    bool hasPoster() const; // the service made a poster frame
    bool isInlineVideo() const;
    bool autoplays() const;
    bool isVoice() const;
    bool isVideoNote() const;
};

// A link preview.
struct Embed {
    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> siteName;
    std::optional<Attachment> image;

    static Embed decode(const QJsonValue &json);
};

} // namespace orvell
