#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <stdexcept>

namespace orvell {

// What the operating system said when a desktop call failed. The text goes to the debug log only.
class DesktopError : public std::runtime_error {
public:
    explicit DesktopError(const QString &message);
};

// The system notification service.
class NotifierPort {
public:
    virtual ~NotifierPort() = default;

    // Connects to the service; throws DesktopError when there is none.
    virtual QCoro::Task<void> setUp() = 0;
    // Shows a silent notification. onClick runs when the user clicks it, at most once.
    // Throws DesktopError when the service refused it.
    virtual QCoro::Task<void> show(QString title, QString body, std::function<void()> onClick) = 0;
};

// The tray icon with its menu: "Открыть Orvell", a separator, "Выйти".
class TrayPort {
public:
    struct Actions {
        // The open item, a left click and a double click.
        std::function<void()> open;
        std::function<void()> quit;
    };

    virtual ~TrayPort() = default;

    // Puts the icon up; throws DesktopError when the desktop has no tray or no icon.
    virtual void create(const QString &toolTip, Actions actions) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    // Takes the icon down; the actions are not run afterwards.
    virtual void remove() = 0;
};

// The taskbar button: an overlay badge and flashing. Failures may throw; callers ignore them.
class TaskbarPort {
public:
    virtual ~TaskbarPort() = default;

    // count >= 1 sets the badge with its description; below 1 removes it.
    virtual void setOverlay(int count, const QString &description) = 0;
    // Flashes the button and the caption until the window comes to the front.
    virtual void flash() = 0;
};

// Short sounds, each on its own player so that they can overlap.
class SoundPort {
public:
    virtual ~SoundPort() = default;

    // Fire and forget; the player is released when playback ends or fails.
    virtual void play(const QUrl &source, double volume) = 0;
};

// The main window.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    // Restores it when minimised, shows it, raises and focuses it.
    virtual void show() = 0;
};

struct DesktopPorts {
    std::unique_ptr<NotifierPort> notifier;
    std::unique_ptr<TrayPort> tray;
    std::unique_ptr<TaskbarPort> taskbar;
    std::unique_ptr<SoundPort> sounds;
    std::unique_ptr<WindowPort> window;
};

} // namespace orvell
