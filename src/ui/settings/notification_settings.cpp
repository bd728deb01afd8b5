/*
 * Passes the notification page's values straight through to the store's preferences and keeps no
 * copy of its own. Getters fall back to fixed defaults while there is no store, and setters then
 * do nothing; otherwise a setter writes only a value that differs and emits the one changed()
 * signal that all the properties share.
 */
#include "notification_settings.h"

#include "desktop/desktop.h"
#include "prefs/prefs.h"

#include <algorithm>
#include <cmath>

namespace orvell {

namespace {

double unit(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

void NotificationSettings::setAppState(AppState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit changed();
}

bool NotificationSettings::desktopNotifications() const
{
    return m_state ? m_state->prefs().desktopNotifications() : true;
}

void NotificationSettings::setDesktopNotifications(bool on)
{
    if (!m_state || on == desktopNotifications())
        return;
    m_state->prefs().setDesktopNotifications(on);
    emit changed();
}

bool NotificationSettings::closeToTray() const
{
    return m_state ? m_state->prefs().closeToTray() : true;
}

void NotificationSettings::setCloseToTray(bool on)
{
    if (!m_state || on == closeToTray())
        return;
    m_state->prefs().setCloseToTray(on);
    emit changed();
}

bool NotificationSettings::soundsEnabled() const
{
    return m_state ? m_state->prefs().soundsEnabled() : true;
}

void NotificationSettings::setSoundsEnabled(bool on)
{
    if (!m_state || on == soundsEnabled())
        return;
    m_state->prefs().setSoundsEnabled(on);
    emit changed();
}

double NotificationSettings::soundVolume() const
{
    return m_state ? m_state->prefs().soundVolume() : 0.6;
}

void NotificationSettings::setSoundVolume(double volume)
{
    // Clamped before the comparison: with 1.0 stored, a request for 1.4 is no change and writes
    // nothing.
    volume = unit(volume);
    if (!m_state || volume == soundVolume())
        return;
    m_state->prefs().setSoundVolume(volume);
    emit changed();
}

double NotificationSettings::soundboardVolume() const
{
    return m_state ? m_state->prefs().soundboardVolume() : 0.7;
}

void NotificationSettings::setSoundboardVolume(double volume)
{
    volume = unit(volume);
    if (!m_state || volume == soundboardVolume())
        return;
    m_state->prefs().setSoundboardVolume(volume);
    emit changed();
}

void NotificationSettings::playSample(const QString &sound)
{
    if (!m_state)
        return;
    if (sound == QLatin1String("userJoin"))
        m_state->desktop().play(Sound::userJoin);
    else if (sound == QLatin1String("userLeave"))
        m_state->desktop().play(Sound::userLeave);
}

} // namespace orvell
