#pragma once

#include "records/enums.h"
#include "records/user.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace orvell {

// A server channel, a thread, or a conversation (guildId 0).
struct Channel {
    qint64 id = 0;
    qint64 guildId = 0;
    QString name;
    ChannelKind kind = ChannelKind::text;
    int position = 0; // order within its category
    std::optional<qint64> categoryId;
    std::optional<qint64> lastMessageId;
    std::optional<qint64> lastReadId;
    int mentionCount = 0; // server channels
    int unreadCount = 0;  // conversations
    bool muted = false;
    int slowmodeSeconds = 0;
    // Threads
    std::optional<qint64> parentId;
    std::optional<qint64> starterMessageId;
    std::optional<qint64> creatorId;
    int messageCount = 0;
    std::optional<QDateTime> lastActivityAt;
    // Conversations
    std::optional<qint64> ownerId;            // groups
    QList<Member> dmMembers;                  // every participant, the user included
    std::map<qint64, VoiceState> voiceStates; // by user id: who is in the call

    // Server channels and threads.
    static Channel decode(const QJsonValue &json);
    // Direct and group conversations.
    static Channel decodeConversation(const QJsonValue &json);

    bool hasMessages() const; // a voice channel has no history
    bool hasUnread() const;
    bool isChat() const;
    bool isDM() const;

    QList<Member> others(qint64 ownUserId) const;
    QString dmTitle(qint64 ownUserId) const;

    // Takes the changing fields from a fresher copy of the same thread.
    void applyThread(const Channel &other);
};

using ChannelPtr = std::shared_ptr<Channel>;

} // namespace orvell
