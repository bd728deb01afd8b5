#pragma once

#include "records/attachment.h"
#include "records/channel.h"
#include "records/guild_items.h"
#include "records/user.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace orvell {

struct Reaction {
    QString emoji; // a Unicode emoji or a custom emoji token
    QList<qint64> userIds;

    static Reaction decode(const QJsonValue &json);
};

struct PollOption {
    qint64 id = 0;
    QString text;
    QList<qint64> userIds; // the voters

    static PollOption decode(const QJsonValue &json);
};

struct Poll {
    QString question;
    QList<PollOption> options;
    bool multi = false; // several options may be chosen
    bool closed = false;

    static Poll decode(const QJsonValue &json);

    // Distinct users over all options.
    int voters() const;
    // Ids of the options that list the user, in option order.
    QList<qint64> votesOf(qint64 userId) const;
};

// The message a reply answers.
struct ReplyPreview {
    qint64 id = 0;
    User author;
    QString content;

    static ReplyPreview decode(const QJsonValue &json);
};

// The original of a forwarded message.
struct Forwarded {
    qint64 messageId = 0;
    qint64 channelId = 0;
    std::optional<QString> channelName;
    User author;
    QString content;
    QDateTime createdAt;
    std::optional<Sticker> sticker;

    static Forwarded decode(const QJsonValue &json);
};

struct Message {
    qint64 id = 0;
    qint64 channelId = 0;
    User author;
    QString content;
    QDateTime createdAt;
    std::optional<QDateTime> editedAt;
    std::optional<QDateTime> pinnedAt;
    std::optional<Sticker> sticker;
    std::optional<ReplyPreview> replyTo;
    QList<Attachment> attachments;
    QList<Reaction> reactions;
    QList<Embed> embeds;
    QList<qint64> mentions; // user ids
    std::optional<Poll> poll;
    std::optional<Forwarded> forwarded;
    ChannelPtr thread; // the thread started from this message, or null

    static Message decode(const QJsonValue &json);

    bool mentionsUser(qint64 userId) const;
    // One-line summary of a message without text ("" when nothing applies).
    QString attachmentLabel() const;
};

} // namespace orvell
