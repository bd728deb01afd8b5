/*
 * Binds the push-to-talk key by polling: start() runs a timer, each tick() hands the first pressed
 * key to the binder, and the binder's answer ends the wait. The timer itself is the waiting state,
 * so stopping it has to come before waitingChanged. The key is stored in the preferences only when
 * the binder reports a choice; GlobalKeysView supplies the key state and the names.
 */
#include "ptt_key_binding.h"

#include "keys/global_keys.h"
#include "prefs/prefs.h"
#include "state/app_state.h"

namespace orvell {

GlobalKeysView::GlobalKeysView(QObject *parent)
    : QObject(parent)
{}

void GlobalKeysView::setKeys(GlobalKeys *keys)
{
    if (keys == m_keys)
        return;
    m_keys = keys;
    emit keysChanged();
}

bool GlobalKeysView::supported() const
{
    return m_keys && m_keys->supported();
}

QString GlobalKeysView::name(int code) const
{
    // The fixed names and the "Клавиша N" fallback are GlobalKeys' own; NoGlobalKeys gives them
    // without a system behind it.
    return m_keys ? m_keys->name(code) : NoGlobalKeys().name(code);
}

PttKeyBinding::PttKeyBinding(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kPoll);
    connect(&m_timer, &QTimer::timeout, this, &PttKeyBinding::tick);
}

void PttKeyBinding::setKeys(GlobalKeysView *keys)
{
    if (keys == m_keys)
        return;
    // Only the links from the old view to this object are cut; its other listeners stay.
    if (m_keys)
        disconnect(m_keys, nullptr, this, nullptr);
    m_keys = keys;
    if (keys)
        connect(keys, &GlobalKeysView::keysChanged, this, &PttKeyBinding::keyNameChanged);
    emit keysChanged();
    emit keyNameChanged();
}

void PttKeyBinding::setState(AppState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
    emit keyNameChanged();
}

QString PttKeyBinding::keyName() const
{
    const int key = m_state ? m_state->prefs().pttKey() : 192;
    return m_keys ? m_keys->name(key) : NoGlobalKeys().name(key);
}

// Called during a wait, this resets the binder and the interval but stays silent, since waiting
// does not change.
void PttKeyBinding::start()
{
    const bool was = waiting();
    m_binder.start();
    m_timer.start();
    if (!was)
        emit waitingChanged();
}

// The stored key stays and finished() is not emitted, so a listener learns of a cancel through
// waitingChanged alone.
void PttKeyBinding::cancel()
{
    m_binder.cancel();
    if (!waiting())
        return;
    m_timer.stop();
    emit waitingChanged();
}

void PttKeyBinding::tick()
{
    GlobalKeys *keys = m_keys ? m_keys->keys() : nullptr;
    // Without keys nothing can ever be pressed: give up rather than poll for ever.
    if (!keys || !keys->supported()) {
        cancel();
        return;
    }
    using Step = voicesettings::KeyBinder::Step;
    const Step step = m_binder.tick(keys->firstPressed());
    if (step == Step::waiting)
        return;
    // Stopped before the signals below, so their handlers already read waiting as false and may
    // call start() again.
    m_timer.stop();
    if (step == Step::chosen && m_state)
        m_state->prefs().setPttKey(m_binder.chosen());
    emit waitingChanged();
    emit keyNameChanged();
    emit finished();
}

} // namespace orvell
