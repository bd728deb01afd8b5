#pragma once

#include "desktop/desktop.h"
#include "desktop/desktop_ports.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

namespace orvell {

class Prefs;

// The desktop services of the running client: the rules (which preference gates what, what the
// badge and the tray say, what a click does) over ports that reach the operating system.
// Created once the preferences are loaded, initialised once, and alive for the whole run.
class DesktopServices final : public QObject, public Desktop {
    Q_OBJECT

public:
    // What the tray's quit item runs; start-up sets it.
    using QuitHandler = std::function<QCoro::Task<void>()>;

    DesktopServices(Prefs &prefs, DesktopPorts ports, QObject *parent = nullptr);
    ~DesktopServices() override;

    // Sets up notifications, then the tray. Neither failure stops the other or the client: each
    // is logged and the client goes on without it.
    QCoro::Task<void> init();

    void notify(const QString &title, const QString &body,
                std::function<void()> onClick = {}) override;
    void play(Sound sound) override;
    void playFile(const QString &path, double volume) override;
    void setBadge(int count) override;
    void flash() override;
    void showWindow() override;

    // Removes the tray icon and forgets it (quitting, or before an installer runs).
    void dispose();
    void setOnQuit(QuitHandler handler) { m_onQuit = std::move(handler); }

    Prefs &prefs() const { return m_prefs; }
    bool notificationsReady() const { return m_notificationsReady; }
    bool hasTray() const { return m_trayShown; }
    int badgeCount() const { return m_badgeCount; }

    // "qrc:/sounds/user_join.wav" and so on.
    static QUrl soundUrl(Sound sound);
    static QString badgeDescription(int count);
    static QString trayToolTip(int count);

private:
    QCoro::Task<void> showNotification(QString title, QString body, std::function<void()> onClick);
    void runQuit();

    Prefs &m_prefs;
    DesktopPorts m_ports;
    QuitHandler m_onQuit;
    bool m_notificationsReady = false;
    bool m_trayShown = false;
    int m_badgeCount = 0;
};

// Waits for the task, but no longer than the limit: true when it finished (even by failing) in
// time. A task that overruns keeps running on its own. For shutdown steps that must not hang.
QCoro::Task<bool> finishesWithin(QCoro::Task<void> task, std::chrono::milliseconds limit);

} // namespace orvell
