/*
 * Stands in for the desktop in tests: an override turns a request into a list entry or a raised
 * counter, and nothing is shown or played. Tests read these public fields directly or compare the
 * text from calls(). The record keeps growing until clear() empties it, so a test can clear it to
 * look at one step alone.
 */
#pragma once

#include "desktop/desktop.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace orvell::test {

// Records what the store asked of the desktop.
struct FakeDesktop final : Desktop {
    struct Notification {
        QString title;
        QString body;
        std::function<void()> onClick;
    };
    QList<Notification> notifications;
    QList<Sound> sounds;
    QList<QPair<QString, double>> files;
    QList<int> badges;
    int flashes = 0;
    int shows = 0;

    void notify(const QString &title, const QString &body, std::function<void()> onClick) override
    {
        // The click handler is kept, not run: a test plays the user's click by calling the stored
        // onClick.
        notifications.append({title, body, std::move(onClick)});
    }
    void play(Sound sound) override { sounds.append(sound); }
    void playFile(const QString &path, double volume) override { files.append({path, volume}); }
    void setBadge(int count) override { badges.append(count); }
    void flash() override { ++flashes; }
    void showWindow() override { ++shows; }
    // What was asked, in a comparable form: "play:<sound>", "notify:<title>|<body>", "flash".
    QStringList calls() const
    {
        // Grouped by kind, not by time: a notification followed by a sound still lists the sound
        // first.
        QStringList result;
        for (Sound sound : sounds)
            result << QStringLiteral("play:") + soundFileName(sound);
        for (const Notification &n : notifications)
            result << QStringLiteral("notify:%1|%2").arg(n.title, n.body);
        for (int i = 0; i < flashes; ++i)
            result << QStringLiteral("flash");
        return result;
    }
    void clear()
    {
        notifications.clear();
        sounds.clear();
        files.clear();
        badges.clear();
        flashes = shows = 0;
    }
};

} // namespace orvell::test
