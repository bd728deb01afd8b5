#pragma once

#include "records/channel.h"
#include "records/enums.h"
#include "records/guild_items.h"
#include "records/user.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace orvell {

// A server.
struct Guild {
    qint64 id = 0;
    QString name;
    qint64 ownerId = 0;
    QString inviteCode;
    std::optional<QDateTime> inviteExpiresAt;
    std::optional<int> inviteMaxUses; // none: unlimited
    int inviteUses = 0;
    QString welcomeMessage;
    std::optional<QString> iconId;
    NotifyLevel notify = NotifyLevel::mentions; // the user's notification level here
    bool muted = false;                         // the user muted the whole server
    // Summaries from the server list, used until the channels are known ("hasUnread",
    // "mentionCount"); hasUnread() and mentionCount() give the current values.
    bool hasUnreadSummary = false;
    int mentionCountSummary = 0;
    qint64 permissions = 0; // the user's effective permission bits
    QList<Role> roles;
    QList<Category> categories; // sorted by position
    QList<GuildEmoji> emojis;
    QList<Sticker> stickers;
    QList<GuildSound> sounds;
    std::optional<QList<ChannelPtr>> channels; // threads included; none until a detail came
    std::map<qint64, Member> members;          // by user id
    std::map<qint64, VoiceState> voiceStates;  // by user id

    // A server of the list, with whatever detail keys the object also carries.
    static Guild decode(const QJsonValue &json);

    // Patches the record with the keys the detail object holds. A malformed object throws
    // DecodeError and leaves the record as it was.
    void applyDetail(const QJsonValue &detail);
    // "notify" and "muted", each when present.
    void applySettings(const QJsonObject &settings);

    ChannelPtr channel(qint64 channelId) const;
    QList<ChannelPtr> textChannels() const;
    // Channels of a category (none: uncategorised) without threads: non-voice first, then by
    // position, then by id.
    QList<ChannelPtr> channelsIn(std::optional<qint64> categoryId) const;
    // Threads of a channel, most recently active first.
    QList<ChannelPtr> threadsOf(qint64 channelId) const;
    ChannelPtr threadForMessage(qint64 messageId) const;
    QList<VoiceState> voiceIn(qint64 channelId) const;
    // The member's roles, highest position first; empty for a non-member.
    QList<Role> memberRoles(qint64 userId) const;
    // Colour of the member's highest coloured role.
    std::optional<quint32> nameColor(qint64 userId) const;
    bool hasUnread() const;
    int mentionCount() const;
};

using GuildPtr = std::shared_ptr<Guild>;

} // namespace orvell
