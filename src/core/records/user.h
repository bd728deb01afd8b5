#pragma once

#include "records/enums.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace orvell {

struct User {
    qint64 id = 0;
    QString username;
    QString displayName;
    int avatarColor = 0; // 24-bit RGB
    std::optional<QString> avatarId;
    std::optional<QString> customStatus;

    static User decode(const QJsonValue &json);

    // Opaque ARGB.
    quint32 color() const;
    // Up to two upper-case letters from the display name, "?" when it has no words.
    QString initials() const;
};

// A server member or a conversation participant: the user's own fields plus presence and roles.
struct Member {
    User user;
    Presence presence = Presence::offline;
    QList<qint64> roleIds;

    static Member decode(const QJsonValue &json);
};

struct Friend {
    User user;
    QString status; // "friend", "incoming" (request received) or "outgoing" (request sent)
    Presence presence = Presence::offline;

    static Friend decode(const QJsonValue &json);
};

// Who is in which call: a server's voice channel, or a conversation's call (guildId 0).
struct VoiceState {
    qint64 userId = 0;
    qint64 guildId = 0;
    qint64 channelId = 0;
    bool muted = false;
    bool deafened = false;

    static VoiceState decode(const QJsonValue &json);
};

} // namespace orvell
