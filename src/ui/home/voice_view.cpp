/*
 * Presents the voice controller to the screens as plain properties and a few actions. Getters read
 * the controller afresh each time and fall back to idle values without one. A change in the
 * controller bumps the revision and emits the single changed signal, on which the bindings read
 * again.
 */
#include "voice_view.h"

#include "detach.h"
#include "sidebar_rules.h"
#include "state/app_state.h"
#include "voice/voice_controller.h"

namespace orvell {

VoiceView::VoiceView(QObject *parent)
    : QObject(parent)
{}

void VoiceView::setController(VoiceController *controller, AppState *state)
{
    // The old controller must be cut off first, or it would go on bumping the revision of a view
    // that now shows another one.
    disconnect(m_connection);
    m_controller = controller;
    m_state = state;
    if (controller) {
        m_connection = connect(controller, &VoiceController::changed, this, [this] {
            ++m_revision;
            emit changed();
        });
    }
    // Announced for a null controller too, so the screens fall back to idle.
    ++m_revision;
    emit changed();
}

bool VoiceView::connected() const
{
    return m_controller && m_controller->phase() == VoicePhase::connected;
}

qint64 VoiceView::channelId() const
{
    return m_controller && m_controller->channel() ? m_controller->channel()->id : 0;
}

qint64 VoiceView::guildId() const
{
    return m_controller && m_controller->channel() ? m_controller->channel()->guildId : 0;
}

bool VoiceView::stageVisible() const
{
    return m_controller && m_controller->channel() && m_controller->stageVisible();
}

bool VoiceView::muted() const
{
    return m_controller && m_controller->muted();
}

bool VoiceView::deafened() const
{
    return m_controller && m_controller->deafened();
}

bool VoiceView::pttEnabled() const
{
    return m_controller && m_controller->pttEnabled();
}

bool VoiceView::pttActive() const
{
    return m_controller && m_controller->pttActive();
}

namespace {

// The three microphone properties all go through this one rule, so the button's state, colour and
// tooltip can't disagree.
sidebar::MicButton micOf(const VoiceView &view)
{
    return sidebar::micButton(view.muted(), view.deafened(), view.pttEnabled(), view.pttActive());
}

} // namespace

bool VoiceView::micMuted() const
{
    return micOf(*this).muted;
}

bool VoiceView::micTalking() const
{
    return micOf(*this).talking;
}

QString VoiceView::micTooltip() const
{
    return micOf(*this).tooltip;
}

bool VoiceView::isSpeaking(qint64 userId) const
{
    return m_controller && m_controller->isSpeaking(userId);
}

double VoiceView::userVolume(qint64 userId) const
{
    // Without a controller the volume reads as 1.0, not 0.
    return m_controller ? m_controller->userVolume(userId) : 1.0;
}

void VoiceView::setUserVolume(qint64 userId, double volume)
{
    if (m_controller)
        m_controller->setUserVolume(userId, volume);
}

void VoiceView::showStage(bool visible)
{
    if (m_controller)
        m_controller->showStage(visible);
}

void VoiceView::join(qint64 channelId)
{
    if (!m_controller || !m_state)
        return;
    // A server's voice channel, or a conversation's call.
    ChannelPtr channel = m_state->channelById(channelId);
    // Conversations are looked up apart from server channels, so this second lookup runs when the
    // first finds nothing. An id unknown to both does nothing.
    if (!channel)
        channel = m_state->dmById(channelId);
    if (channel)
        detach(m_controller->join(*channel), "join voice");
}

PendingCall *VoiceView::leave()
{
    // An empty coroutine, so the caller gets a PendingCall to wait on even when there is nothing
    // to leave.
    if (!m_controller)
        return PendingCall::start(this, []() -> QCoro::Task<void> { co_return; }());
    return PendingCall::start(this, m_controller->leave());
}

void VoiceView::toggleMute()
{
    if (m_controller)
        detach(m_controller->toggleMute(), "toggle mute");
}

void VoiceView::toggleDeafen()
{
    if (m_controller)
        detach(m_controller->toggleDeafen(), "toggle deafen");
}

} // namespace orvell
