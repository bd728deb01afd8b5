#pragma once

#include "records/channel.h"
#include "records/guild.h"
#include "records/message.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace orvell {

class Desktop;
class RecordStore;

// What reaches the user outside the window: sounds and notifications for messages under the
// server and conversation rules, friend requests, the ringing of incoming calls, and the
// badge with the unread total.
class AlertPolicy {
public:
    struct Links {
        RecordStore &records;
        Desktop &desktop;
        std::function<bool()> windowFocused;
        // The one-line text of a message, for notifications.
        std::function<QString(const Message &, std::optional<qint64> guildId)> preview;
        // Clicking a notification opens its channel or conversation.
        std::function<void(qint64 channelId)> openChannel;
        std::function<void(qint64 conversationId)> openConversation;
    };

    explicit AlertPolicy(Links links);

    void serverMessage(const Guild &guild, const Channel &channel, const Message &message,
                       bool mentioned);
    void conversationMessage(const Channel &conversation, const Message &message);
    void friendRequest(const QString &name);
    void updateBadge();

    // The conversation whose call is ringing.
    std::optional<qint64> incomingCall() const { return m_incomingCall; }
    const QSet<qint64> &declinedCalls() const { return m_declinedCalls; }
    // Rings when someone else is in the conversation's call and the user is not, unless the
    // call was declined, another one rings, the conversation is muted or the user is busy.
    void updateIncomingCall(qint64 conversationId);
    void declineCall(qint64 conversationId);
    // The conversation is gone: its call stops ringing.
    void forgetConversation(qint64 conversationId);
    // After the conversations were replaced: a call that ended stops, one that started rings.
    void recheckCalls();
    // Sign-out. Declined calls are kept: the same call must not ring again after signing in.
    void reset() { m_incomingCall.reset(); }

private:
    bool busy() const;

    Links m_links;
    std::optional<qint64> m_incomingCall;
    QSet<qint64> m_declinedCalls;
};

} // namespace orvell
