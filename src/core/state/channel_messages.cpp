#include "state/channel_messages.h"

#include <algorithm>

namespace orvell {

namespace {

bool byIdLess(const Message &a, const Message &b)
{
    return a.id < b.id;
}

} // namespace

void ChannelMessages::upsert(Message message)
{
    if (Message *existing = byId(message.id)) {
        *existing = std::move(message);
        return;
    }
    // New messages nearly always arrive at the end; an older one goes to its place at once
    // instead of re-sorting the whole list.
    if (messages.isEmpty() || messages.constLast().id < message.id) {
        messages.append(std::move(message));
        return;
    }
    const auto at = std::lower_bound(messages.begin(), messages.end(), message, byIdLess);
    messages.insert(at, std::move(message));
}

void ChannelMessages::upsertAll(QList<Message> page)
{
    if (page.isEmpty())
        return;
    std::stable_sort(page.begin(), page.end(), byIdLess);
    // The same id twice in one page: the later copy wins, as one upsert after the other would.
    QList<Message> incoming;
    incoming.reserve(page.size());
    for (Message &message : page) {
        if (!incoming.isEmpty() && incoming.constLast().id == message.id)
            incoming.last() = std::move(message);
        else
            incoming.append(std::move(message));
    }
    QList<Message> merged;
    merged.reserve(messages.size() + incoming.size());
    auto old = messages.begin();
    for (Message &message : incoming) {
        while (old != messages.end() && old->id < message.id)
            merged.append(std::move(*old++));
        if (old != messages.end() && old->id == message.id)
            ++old;
        merged.append(std::move(message));
    }
    while (old != messages.end())
        merged.append(std::move(*old++));
    messages = std::move(merged);
}

const Message *ChannelMessages::byId(qint64 id) const
{
    // The list is kept ascending, so a halving search finds any id.
    const auto at =
        std::lower_bound(messages.begin(), messages.end(), id,
                         [](const Message &message, qint64 key) { return message.id < key; });
    return at != messages.end() && at->id == id ? &*at : nullptr;
}

Message *ChannelMessages::byId(qint64 id)
{
    return const_cast<Message *>(std::as_const(*this).byId(id));
}

bool ChannelMessages::remove(qint64 id)
{
    return messages.removeIf([id](const Message &message) { return message.id == id; }) > 0;
}

std::optional<qint64> ChannelMessages::newestId() const
{
    if (messages.isEmpty())
        return std::nullopt;
    return messages.constLast().id;
}

} // namespace orvell
