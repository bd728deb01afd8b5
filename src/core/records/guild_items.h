#pragma once

#include "records/attachment.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace orvell {

struct Role {
    qint64 id = 0;
    QString name;
    std::optional<int> color; // RGB; none: no colour
    int position = 0;         // higher ranks higher
    qint64 permissions = 0;
    bool hoist = false;          // shown as its own group in the member list
    bool selfAssignable = false; // may be chosen when joining

    static Role decode(const QJsonValue &json);

    // Opaque ARGB of `color`.
    std::optional<quint32> displayColor() const;
};

struct Category {
    qint64 id = 0;
    QString name;
    int position = 0;

    static Category decode(const QJsonValue &json);
};

struct GuildEmoji {
    qint64 id = 0;
    QString name;
    QString fileId;
    bool animated = false;

    static GuildEmoji decode(const QJsonValue &json);

    // The form written into message text: "<a:name:fileId>" or "<:name:fileId>".
    QString token() const;
};

// A custom emoji token in message text: group 1 "a" when animated, 2 the name, 3 the file id.
const QRegularExpression &customEmojiPattern();

struct Sticker {
    qint64 id = 0;
    QString name;
    QString fileId;
    bool animated = false;

    static Sticker decode(const QJsonValue &json);
};

// A soundboard sound.
struct GuildSound {
    qint64 id = 0;
    QString name;
    std::optional<QString> emoji;
    QString fileId;
    int durationMs = 0;

    static GuildSound decode(const QJsonValue &json);

    // The sound file as an attachment, for playing and caching.
    Attachment attachment() const;
};

} // namespace orvell
