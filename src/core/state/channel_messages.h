#pragma once

#include "models/message.h"

#include <QList>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace orvell {

// The loaded history of one channel, thread or conversation, with its paging state and the
// short-lived marks the message list draws.
struct ChannelMessages {
    QList<Message> messages; // ascending by id, no two with the same id
    bool hasMore = true;     // older history may exist on the service
    bool loading = false;    // an older page is being fetched
    bool loaded = false;     // at least one page fetch has completed
    std::optional<QString> error;
    std::optional<qint64> newAfterId; // messages with a larger id count as new
    int openSerial = 0;
    QSet<qint64> removing;               // playing the removal animation
    std::map<qint64, qint64> flashUntil; // message id -> ms since the epoch

    // Replaces the entry with the same id in place, or adds the message at its place by id.
    void upsert(Message message);
    // A page (in any order) merged by id: one pass over the history, not a sort per message.
    void upsertAll(QList<Message> page);
    const Message *byId(qint64 id) const;
    Message *byId(qint64 id);
    // Removes every entry with that id; false when there was none.
    bool remove(qint64 id);
    std::optional<qint64> newestId() const;
};

using ChannelMessagesPtr = std::shared_ptr<ChannelMessages>;

} // namespace orvell
