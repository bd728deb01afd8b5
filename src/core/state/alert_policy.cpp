/*
 * Turns messages, friend requests and call changes into sounds, notifications, a window flash and
 * the unread badge. Message alerts first pass the busy and mute rules, then play a sound, and go
 * on to a notification only while the window is unfocused. Ringing is not stored per call:
 * updateIncomingCall derives it from the voice states in the record store, with m_incomingCall
 * holding the one ringing conversation and m_declinedCalls those the user turned down.
 */
#include "state/alert_policy.h"

#include "desktop/desktop.h"
#include "state/record_store.h"

namespace orvell {

AlertPolicy::AlertPolicy(Links links)
    : m_links(std::move(links))
{}

bool AlertPolicy::busy() const
{
    return m_links.records.myStatus() == QLatin1String("dnd");
}

void AlertPolicy::serverMessage(const Guild &guild, const Channel &channel, const Message &message,
                                bool mentioned)
{
    if (busy() || guild.muted)
        return;
    // A mention ignores the channel's own mute and is dropped only at level none. An ordinary
    // message needs an unmuted channel and level all, so a server set to any other level stays
    // silent for it.
    if (mentioned ? guild.notify == NotifyLevel::none
                  : channel.muted || guild.notify != NotifyLevel::all)
        return;
    Desktop &desktop = m_links.desktop;
    desktop.play(mentioned ? Sound::mention : Sound::message);
    if (m_links.windowFocused())
        return;
    // The click can come long after this call returns, so the callback holds the id and its own
    // copy of openChannel, not references to the channel or this object.
    const qint64 channelId = channel.id;
    desktop.notify(message.author.displayName + QStringLiteral(" · #") + channel.name +
                       QStringLiteral(" (") + guild.name + QLatin1Char(')'),
                   m_links.preview(message, guild.id),
                   [open = m_links.openChannel, channelId] { open(channelId); });
    desktop.flash();
}

void AlertPolicy::conversationMessage(const Channel &conversation, const Message &message)
{
    if (busy() || conversation.muted)
        return;
    Desktop &desktop = m_links.desktop;
    // Every message of a conversation counts as a mention.
    desktop.play(Sound::mention);
    if (m_links.windowFocused())
        return;
    QString title = message.author.displayName;
    if (conversation.kind == ChannelKind::group) {
        const std::optional<User> &me = m_links.records.me();
        title += QStringLiteral(" · ") + conversation.dmTitle(me ? me->id : 0);
    }
    const qint64 conversationId = conversation.id;
    desktop.notify(title, m_links.preview(message, std::nullopt),
                   [open = m_links.openConversation, conversationId] { open(conversationId); });
    desktop.flash();
}

void AlertPolicy::friendRequest(const QString &name)
{
    if (busy())
        return;
    m_links.desktop.play(Sound::message);
    if (!m_links.windowFocused())
        m_links.desktop.notify(QStringLiteral("Заявка в друзья"),
                               name + QStringLiteral(" хочет добавить вас в друзья"));
}

void AlertPolicy::updateBadge()
{
    m_links.desktop.setBadge(m_links.records.totalMentions());
}

void AlertPolicy::updateIncomingCall(qint64 conversationId)
{
    RecordStore &records = m_links.records;
    const ChannelPtr dm = records.dm(conversationId);
    // Without a signed-in user the id is 0, so a participant with a real id counts as someone
    // else.
    const qint64 myId = records.me() ? records.me()->id : 0;
    bool othersIn = false;
    bool meIn = false;
    if (dm) {
        for (const auto &[userId, state] : dm->voiceStates) {
            if (userId == myId)
                meIn = true;
            else
                othersIn = true;
        }
    }
    // Marked before the early returns below, so the voice change is recorded whether or not the
    // call rings.
    records.markVoice(conversationId);
    // The call ended or the user joined it. Forgetting the refusal here lets the next call in this
    // conversation ring again. A missing conversation also ends up here, because othersIn stays
    // false, which is why dm can be dereferenced further down.
    if (!othersIn || meIn) {
        m_declinedCalls.remove(conversationId);
        if (m_incomingCall == conversationId)
            m_incomingCall.reset();
        return;
    }
    // Also stops a second notification when another participant joins a call that already rings. A
    // call passed over here is not queued; it can ring only at a later update.
    if (m_incomingCall || m_declinedCalls.contains(conversationId) || dm->muted || busy())
        return;
    m_incomingCall = conversationId;
    m_links.desktop.notify(
        QStringLiteral("Входящий звонок"), dm->dmTitle(myId),
        [open = m_links.openConversation, conversationId] { open(conversationId); });
    m_links.desktop.flash();
}

void AlertPolicy::declineCall(qint64 conversationId)
{
    // The entry keeps further voice updates from ringing the same call; updateIncomingCall removes
    // it once the call is over or joined.
    m_declinedCalls.insert(conversationId);
    m_links.records.markVoice(conversationId);
    if (m_incomingCall == conversationId)
        m_incomingCall.reset();
}

void AlertPolicy::forgetConversation(qint64 conversationId)
{
    if (m_incomingCall != conversationId)
        return;
    m_incomingCall.reset();
    m_links.records.markVoice(conversationId);
}

void AlertPolicy::recheckCalls()
{
    // The loop visits only conversations that still exist, so a ringing one that vanished has to
    // be cleared first. Left set, it would also keep every other call from ringing.
    if (m_incomingCall && !m_links.records.dm(*m_incomingCall))
        m_incomingCall.reset();
    for (const ChannelPtr &dm : m_links.records.dms())
        updateIncomingCall(dm->id);
}

} // namespace orvell
