/*
 * Turns a forwarded quote into the nested map that QML draws, and follows whether the quote's
 * source channel can be opened. ForwardedLink keeps the answer in one cached flag: both setters
 * and the store's reports end in refresh(), which looks the channel up again and signals only when
 * the answer changed. open() goes by that flag.
 */
#include "forwarded_view.h"

#include "detach.h"
#include "lookup_rules.h"

namespace orvell {

QVariantMap forwardedMap(const Forwarded &forwarded)
{
    // Stays an empty map without a sticker, so the "sticker" key is present either way.
    QVariantMap sticker;
    if (forwarded.sticker)
        sticker = {{QStringLiteral("fileId"), forwarded.sticker->fileId},
                   {QStringLiteral("animated"), forwarded.sticker->animated},
                   {QStringLiteral("name"), forwarded.sticker->name}};
    const User &author = forwarded.author;
    return {{QStringLiteral("messageId"), forwarded.messageId},
            {QStringLiteral("channelId"), forwarded.channelId},
            {QStringLiteral("authorName"), author.displayName},
            {QStringLiteral("author"),
             QVariantMap{{QStringLiteral("displayName"), author.displayName},
                         {QStringLiteral("avatarColor"), author.avatarColor},
                         {QStringLiteral("avatarId"), author.avatarId.value_or(QString())}}},
            {QStringLiteral("content"), forwarded.content},
            {QStringLiteral("sticker"), sticker},
            {QStringLiteral("footer"), lookup::forwardedFooter(forwarded)}};
}

QVariantMap forwardedMap(const std::optional<Forwarded> &forwarded)
{
    return forwarded ? forwardedMap(*forwarded) : QVariantMap();
}

ForwardedLink::ForwardedLink(QObject *parent)
    : QObject(parent)
{}

void ForwardedLink::setState(AppState *state)
{
    if (state == m_state)
        return;
    // The old store is let go first; otherwise its reports would keep arriving beside those of the
    // new one.
    disconnect(m_connection);
    m_state = state;
    if (state)
        m_connection = connect(state, &AppState::recordsChanged, this, &ForwardedLink::received);
    refresh();
    emit appStateChanged();
}

void ForwardedLink::setChannelId(double id)
{
    // QML hands ids over as doubles, which hold whole numbers exactly up to 2^53.
    const auto value = static_cast<qint64>(id);
    if (value == m_channelId)
        return;
    m_channelId = value;
    refresh();
    emit channelIdChanged();
}

void ForwardedLink::open(double messageId)
{
    // The store can be destroyed without refresh() running, which leaves m_linked true over a null
    // m_state, so both are tested.
    if (m_state && m_linked)
        detach(m_state->jumpToMessage(m_channelId, static_cast<qint64>(messageId)), "jump");
}

void ForwardedLink::received(const StoreChanges &changes)
{
    // Channels come and go with server lists, channel lists and conversations.
    if (changes.all || changes.guildList || changes.conversationList ||
        !changes.channelLists.isEmpty() || changes.channels.contains(m_channelId))
        refresh();
}

void ForwardedLink::refresh()
{
    const bool linked = m_state && m_channelId != 0 && m_state->channelById(m_channelId);
    if (linked == m_linked)
        return;
    m_linked = linked;
    emit linkedChanged();
}

} // namespace orvell
