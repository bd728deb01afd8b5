#pragma once

#include "records/message.h"
#include "state/channel_messages.h"

#include <QList>
#include <functional>
#include <map>
#include <optional>

namespace orvell {

// The loaded histories by channel id, and the pinned messages fetched per channel. A history
// is made on first request and lives until its channel goes away or the session ends.
class Histories {
public:
    // The channel's history, created empty on first request.
    ChannelMessagesPtr get(qint64 channelId);
    // The history when one exists, else null.
    ChannelMessagesPtr find(qint64 channelId) const;
    const std::map<qint64, ChannelMessagesPtr> &all() const { return m_histories; }
    // Forgets the history and the pins of the channel.
    void drop(qint64 channelId);
    // Forgets every history the predicate does not keep, and every pins list.
    void keepOnly(const std::function<bool(qint64 channelId)> &keep);
    void clear();

    const std::map<qint64, QList<Message>> &pins() const { return m_pins; }
    std::optional<QList<Message>> pinsOf(qint64 channelId) const;
    void setPins(qint64 channelId, QList<Message> pins);
    // The list is fetched again on next request.
    void forgetPins(qint64 channelId) { m_pins.erase(channelId); }
    void unpin(qint64 channelId, qint64 messageId);

private:
    std::map<qint64, ChannelMessagesPtr> m_histories;
    std::map<qint64, QList<Message>> m_pins;
};

} // namespace orvell
