#pragma once

#include <QString>
#include <functional>

namespace orvell {

// The short interface sounds, each an asset "sounds/<file name>.wav".
enum class Sound {
    message,
    mention,
    join,
    leave,
    userJoin,
    userLeave,
    mute,
    unmute,
    deafen,
    undeafen,
    ring,
};

// "user_join" for Sound::userJoin, and so on.
QString soundFileName(Sound sound);

// The desktop services the store and the voice controller use: notifications, sounds, taskbar,
// the window. Every call is best effort and returns at once; failures are logged, never thrown.
// Each operating system has its own implementation; tests use a fake.
class Desktop {
public:
    virtual ~Desktop() = default;

    // A silent system notification (the caller plays its own sound). Clicking it shows the
    // window, then runs onClick.
    virtual void notify(const QString &title, const QString &body,
                        std::function<void()> onClick = {}) = 0;
    virtual void play(Sound sound) = 0;
    // A local sound file at the given volume (0..1); nothing at 0 or below.
    virtual void playFile(const QString &path, double volume) = 0;
    // The taskbar badge: unread mentions, 0 clears it.
    virtual void setBadge(int count) = 0;
    // Asks the window system for attention until the window comes to the front.
    virtual void flash() = 0;
    // Restores the window if minimised or hidden, raises and focuses it.
    virtual void showWindow() = 0;
};

// For tools and tests that have no desktop.
class NullDesktop final : public Desktop {
public:
    void notify(const QString &, const QString &, std::function<void()>) override {}
    void play(Sound) override {}
    void playFile(const QString &, double) override {}
    void setBadge(int) override {}
    void flash() override {}
    void showWindow() override {}
};

} // namespace orvell
