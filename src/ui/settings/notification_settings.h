#pragma once

// The notification page's switches and volumes: each change is stored at once, and the desktop
// services read it when they next act.

#include "state/app_state.h"

#include <QObject>
#include <QPointer>

namespace orvell {

class NotificationSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ appState WRITE setAppState NOTIFY changed)
    Q_PROPERTY(bool desktopNotifications READ desktopNotifications WRITE setDesktopNotifications
                   NOTIFY changed)
    Q_PROPERTY(bool closeToTray READ closeToTray WRITE setCloseToTray NOTIFY changed)
    Q_PROPERTY(bool soundsEnabled READ soundsEnabled WRITE setSoundsEnabled NOTIFY changed)
    Q_PROPERTY(double soundVolume READ soundVolume WRITE setSoundVolume NOTIFY changed)
    Q_PROPERTY(
        double soundboardVolume READ soundboardVolume WRITE setSoundboardVolume NOTIFY changed)

public:
    using QObject::QObject;

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    bool desktopNotifications() const;
    void setDesktopNotifications(bool on);
    bool closeToTray() const;
    void setCloseToTray(bool on);
    bool soundsEnabled() const;
    void setSoundsEnabled(bool on);
    double soundVolume() const;
    void setSoundVolume(double volume);
    double soundboardVolume() const;
    void setSoundboardVolume(double volume);

    // Plays a voice channel's join ("userJoin") or leave ("userLeave") sound as a sample.
    Q_INVOKABLE void playSample(const QString &sound);

signals:
    void changed();

private:
    QPointer<AppState> m_state;
};

} // namespace orvell
