#include "state/histories.h"

namespace orvell {

ChannelMessagesPtr Histories::get(qint64 channelId)
{
    ChannelMessagesPtr &history = m_histories[channelId];
    if (!history)
        history = std::make_shared<ChannelMessages>();
    return history;
}

ChannelMessagesPtr Histories::find(qint64 channelId) const
{
    const auto it = m_histories.find(channelId);
    return it == m_histories.end() ? nullptr : it->second;
}

void Histories::drop(qint64 channelId)
{
    m_histories.erase(channelId);
    m_pins.erase(channelId);
}

void Histories::keepOnly(const std::function<bool(qint64 channelId)> &keep)
{
    std::erase_if(m_histories, [&](const auto &entry) { return !keep(entry.first); });
    m_pins.clear();
}

void Histories::clear()
{
    m_histories.clear();
    m_pins.clear();
}

std::optional<QList<Message>> Histories::pinsOf(qint64 channelId) const
{
    const auto it = m_pins.find(channelId);
    return it == m_pins.end() ? std::nullopt : std::optional(it->second);
}

void Histories::setPins(qint64 channelId, QList<Message> pins)
{
    m_pins[channelId] = std::move(pins);
}

void Histories::unpin(qint64 channelId, qint64 messageId)
{
    if (const auto it = m_pins.find(channelId); it != m_pins.end())
        it->second.removeIf([messageId](const Message &m) { return m.id == messageId; });
}

} // namespace orvell
