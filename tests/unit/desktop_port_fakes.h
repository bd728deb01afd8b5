#pragma once

// Fake desktop ports, and desktop services over them with real preferences in a temporary
// folder.

#include "desktop/desktop_services.h"
#include "prefs/prefs.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QPair>
#include <QTemporaryDir>
#include <QUrl>

namespace orvell::test {

// Every port writes what it was asked into one journal, so that order across ports shows.
struct Journal {
    QStringList lines;
};

struct FakeNotifier final : NotifierPort {
    // A reference, so the journal has to outlive the fake.
    Journal &journal;
    bool failSetUp = false;
    bool failShow = false;
    struct Shown {
        QString title;
        QString body;
        // Kept so that a test can play the user's click by calling it.
        std::function<void()> onClick;
    };
    QList<Shown> shown;

    explicit FakeNotifier(Journal &j)
        : journal(j)
    {}
    QCoro::Task<void> setUp() override
    {
        // Thrown inside a coroutine, so the error reaches whoever awaits the task and not the
        // plain call.
        if (failSetUp)
            throw DesktopError(QStringLiteral("no service"));
        co_return;
    }
    QCoro::Task<void> show(QString title, QString body, std::function<void()> onClick) override
    {
        // A refused notification leaves no trace in the journal or in shown.
        if (failShow)
            throw DesktopError(QStringLiteral("refused"));
        journal.lines << QStringLiteral("notify");
        shown.append({title, body, std::move(onClick)});
        co_return;
    }
};

struct FakeTray final : TrayPort {
    Journal &journal;
    bool failCreate = false;
    // The callbacks handed over at creation, for a test to call as if the user had used the tray.
    Actions actions;
    QStringList toolTips;
    int removals = 0;

    explicit FakeTray(Journal &j)
        : journal(j)
    {}
    void create(const QString &toolTip, Actions a) override
    {
        // Unlike the notifier's errors, this one is thrown straight from the call.
        if (failCreate)
            throw DesktopError(QStringLiteral("no tray"));
        toolTips << toolTip;
        actions = std::move(a);
    }
    void setToolTip(const QString &toolTip) override { toolTips << toolTip; }
    void remove() override
    {
        ++removals;
        journal.lines << QStringLiteral("tray.remove");
    }
};

struct FakeTaskbar final : TaskbarPort {
    bool fail = false;
    QList<QPair<int, QString>> overlays;
    int flashes = 0;

    void setOverlay(int count, const QString &description) override
    {
        // Recorded before the failure, so a test can count attempts that threw as well.
        overlays.append({count, description});
        if (fail)
            throw DesktopError(QStringLiteral("no taskbar"));
    }
    void flash() override
    {
        ++flashes;
        if (fail)
            throw DesktopError(QStringLiteral("no taskbar"));
    }
};

struct FakeSounds final : SoundPort {
    QList<QPair<QUrl, double>> played;
    void play(const QUrl &source, double volume) override { played.append({source, volume}); }
};

struct FakeWindow final : WindowPort {
    Journal &journal;
    explicit FakeWindow(Journal &j)
        : journal(j)
    {}
    void show() override { journal.lines << QStringLiteral("window.show"); }
};

// Members are destroyed in reverse order, so desktop goes first, while the journal, preferences
// and folder it relies on still exist.
struct DesktopFixture {
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    Journal journal;
    // Borrowed: the fakes belong to the ports handed to desktop.
    FakeNotifier *notifier = nullptr;
    FakeTray *tray = nullptr;
    FakeTaskbar *taskbar = nullptr;
    FakeSounds *sounds = nullptr;
    std::unique_ptr<DesktopServices> desktop;

    explicit DesktopFixture(bool notifierFails = false, bool trayFails = false)
    {
        prefs = await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                  PrefsStore::open(dir.path(), QStringLiteral("desktop"))));
        DesktopPorts ports;
        ports.notifier = std::make_unique<FakeNotifier>(journal);
        ports.tray = std::make_unique<FakeTray>(journal);
        ports.taskbar = std::make_unique<FakeTaskbar>();
        ports.sounds = std::make_unique<FakeSounds>();
        ports.window = std::make_unique<FakeWindow>(journal);
        // Taken before the move below, which leaves the unique pointers in ports empty.
        notifier = static_cast<FakeNotifier *>(ports.notifier.get());
        tray = static_cast<FakeTray *>(ports.tray.get());
        taskbar = static_cast<FakeTaskbar *>(ports.taskbar.get());
        sounds = static_cast<FakeSounds *>(ports.sounds.get());
        // Set before init() runs, so that a failing start can be tested.
        notifier->failSetUp = notifierFails;
        tray->failCreate = trayFails;
        desktop = std::make_unique<DesktopServices>(*prefs, std::move(ports));
    }

    // Separate from the constructor, so a test can adjust the fakes or preferences first.
    void init() { await(desktop->init()); }
    // Lets detached notification tasks run.
    void settle() { QCoreApplication::processEvents(); }
};

} // namespace orvell::test
