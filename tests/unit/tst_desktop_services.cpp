/*
 * Drives the desktop services through fake ports and checks which calls reach the notifier, tray,
 * taskbar, sound and window fakes. A test builds its own fixture, calls init(), acts, and then
 * reads what the fakes recorded. Where work runs asynchronously, settle() has to come before the
 * reading. A fake can be told to fail, either when the fixture is built or by a flag set later,
 * and the tests then expect the failure to stay inside the services. An expected warning must be
 * announced before the step that logs it.
 */
#include "desktop_port_fakes.h"

#include <QCoroTimer>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

using Fixture = DesktopFixture;

// The rules of the desktop services over fake ports: gating by preference, texts, order.
class TestDesktopServices : public QObject {
    Q_OBJECT

private slots:
    void initFailuresAreLoggedAndStartUpGoesOn_data()
    {
        QTest::addColumn<bool>("notifierFails");
        QTest::addColumn<bool>("trayFails");
        QTest::newRow("both work") << false << false;
        QTest::newRow("no notifications") << true << false;
        QTest::newRow("no tray") << false << true;
        QTest::newRow("neither") << true << true;
    }

    void initFailuresAreLoggedAndStartUpGoesOn()
    {
        QFETCH(bool, notifierFails);
        QFETCH(bool, trayFails);
        Fixture f(notifierFails, trayFails);
        // Qt Test also fails a test when an announced message never arrives, so these lines check
        // that the failure is logged and not just tolerated.
        if (notifierFails)
            QTest::ignoreMessage(QtWarningMsg, "notifier setup failed: no service");
        if (trayFails)
            QTest::ignoreMessage(QtWarningMsg, "tray setup failed: no tray");
        f.init();

        QCOMPARE(f.desktop->notificationsReady(), !notifierFails);
        QCOMPARE(f.desktop->hasTray(), !trayFails);
        // init() writes the plain tooltip once, and only to a tray that was set up. The badge
        // tests therefore find "Orvell" at the head of their lists.
        QCOMPARE(f.tray->toolTips, trayFails ? QStringList() : QStringList{"Orvell"});
    }

    void notifyNeedsServiceAndPreference_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("shown");
        QTest::newRow("ready and wanted") << true << true << true;
        QTest::newRow("ready, switched off") << true << false << false;
        QTest::newRow("no service, wanted") << false << true << false;
        QTest::newRow("no service, switched off") << false << false << false;
    }

    void notifyNeedsServiceAndPreference()
    {
        QFETCH(bool, ready);
        QFETCH(bool, wanted);
        QFETCH(bool, shown);
        // The first argument says whether the notifier fails, hence the negation.
        Fixture f(!ready);
        if (!ready)
            QTest::ignoreMessage(QtWarningMsg, "notifier setup failed: no service");
        f.init();
        // The preference changes after init() and must still take effect, so it has to be read
        // when notify() is called.
        f.prefs->setDesktopNotifications(wanted);

        f.desktop->notify(QStringLiteral("Анна"), QStringLiteral("привет"));
        // Also needed when nothing should be shown: it gives a wrongly sent notification time to
        // turn up.
        f.settle();
        QCOMPARE(f.notifier->shown.size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(f.notifier->shown[0].title, QStringLiteral("Анна"));
            QCOMPARE(f.notifier->shown[0].body, QStringLiteral("привет"));
        }
    }

    void notificationSwitchLeavesSoundsAlone()
    {
        Fixture f;
        f.init();
        f.prefs->setDesktopNotifications(false);
        f.desktop->notify(QStringLiteral("t"), QStringLiteral("b"));
        f.desktop->play(Sound::message);
        f.settle();
        QVERIFY(f.notifier->shown.isEmpty());
        QCOMPARE(f.sounds->played.size(), 1);
    }

    void failedNotificationIsLogged()
    {
        Fixture f;
        f.init();
        f.notifier->failShow = true;
        // The caller of notify() sees no error; the warning is the only trace of the refusal.
        QTest::ignoreMessage(QtWarningMsg, "notification failed: refused");
        f.desktop->notify(QStringLiteral("t"), QStringLiteral("b"));
        f.settle();
        QVERIFY(f.notifier->shown.isEmpty());
    }

    void clickShowsTheWindowBeforeTheCallback()
    {
        Fixture f;
        f.init();
        // The callback writes to the same journal as the window fake, so a single list shows which
        // of the two came first.
        f.desktop->notify(QStringLiteral("t"), QStringLiteral("b"),
                          [&] { f.journal.lines << QStringLiteral("callback"); });
        f.desktop->notify(QStringLiteral("no callback"), QStringLiteral("b"));
        f.settle();
        QCOMPARE(f.notifier->shown.size(), 2);
        // Drops whatever was noted before the click, so the comparison covers the click alone.
        f.journal.lines.clear();

        f.notifier->shown[0].onClick();
        QCOMPARE(f.journal.lines, (QStringList{"window.show", "callback"}));

        f.journal.lines.clear();
        // A click shows the window even when notify() was given no callback.
        f.notifier->shown[1].onClick();
        QCOMPARE(f.journal.lines, QStringList{"window.show"});
    }

    void throwingClickCallbackStaysInside()
    {
        Fixture f;
        f.init();
        f.desktop->notify(QStringLiteral("t"), QStringLiteral("b"),
                          [] { throw std::runtime_error("gone"); });
        f.settle();
        // The exception must end as this warning. If it left onClick(), the test itself would
        // fail.
        QTest::ignoreMessage(QtWarningMsg, "notification click failed: gone");
        f.notifier->shown[0].onClick();
        QVERIFY(f.journal.lines.contains(QStringLiteral("window.show")));
    }

    // overlays lists the counts sent to the taskbar and toolTips the texts sent to the tray, the
    // first of them from init(). Both change only when the count does: 3, 3 gives one overlay, and
    // 0 at the start gives none.
    void badge_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<bool>("taskbarFails");
        QTest::addColumn<QList<int>>("overlays");
        QTest::addColumn<QStringList>("toolTips");

        QTest::newRow("same count twice changes once")
            << QList<int>{3, 3} << false << QList<int>{3}
            << QStringList{"Orvell", "Orvell — упоминаний: 3"};
        QTest::newRow("zero clears and resets the tooltip")
            << QList<int>{3, 0} << false << QList<int>{3, 0}
            << QStringList{"Orvell", "Orvell — упоминаний: 3", "Orvell"};
        QTest::newRow("zero at start is no change")
            << QList<int>{0} << false << QList<int>{} << QStringList{"Orvell"};
        // The fake records an overlay even when it fails, so both 5 and 12 appear and the tooltip
        // follows each.
        QTest::newRow("taskbar errors still update the tooltip")
            << QList<int>{5, 12} << true << QList<int>{5, 12}
            << QStringList{"Orvell", "Orvell — упоминаний: 5", "Orvell — упоминаний: 12"};
        // -1 reaches the taskbar and badgeCount() unchanged, and only the texts treat it like 0.
        QTest::newRow("negative counts clear")
            << QList<int>{2, -1} << false << QList<int>{2, -1}
            << QStringList{"Orvell", "Orvell — упоминаний: 2", "Orvell"};
    }

    void badge()
    {
        QFETCH(QList<int>, counts);
        QFETCH(bool, taskbarFails);
        QFETCH(QList<int>, overlays);
        QFETCH(QStringList, toolTips);
        Fixture f;
        f.init();
        f.taskbar->fail = taskbarFails;
        for (int count : counts)
            f.desktop->setBadge(count);

        QList<int> sent;
        for (const auto &[count, description] : f.taskbar->overlays) {
            sent << count;
            // Below 1 the overlay has no description, as there is nothing left to describe.
            const QString expected =
                count < 1 ? QString()
                          : QStringLiteral("Непрочитанные упоминания: ") + QString::number(count);
            QCOMPARE(description, expected);
        }
        QCOMPARE(sent, overlays);
        QCOMPARE(f.tray->toolTips, toolTips);
        QCOMPARE(f.desktop->badgeCount(), counts.last());
    }

    void badgeWithoutTrayStillSetsTheTaskbar()
    {
        // The second argument makes the tray fail. The taskbar must not depend on it.
        Fixture f(false, true);
        QTest::ignoreMessage(QtWarningMsg, "tray setup failed: no tray");
        f.init();
        f.desktop->setBadge(4);
        QCOMPARE(f.taskbar->overlays.size(), 1);
        QVERIFY(f.tray->toolTips.isEmpty());
    }

    void sounds_data()
    {
        QTest::addColumn<bool>("soundsEnabled");
        QTest::addColumn<double>("soundVolume");
        QTest::addColumn<double>("fileVolume");
        // Volumes played: the interface sound's first, then the file's.
        QTest::addColumn<QList<double>>("played");

        QTest::newRow("both play") << true << 0.6 << 0.7 << QList<double>{0.6, 0.7};
        QTest::newRow("sounds off: the file still plays")
            << false << 0.6 << 0.7 << QList<double>{0.7};
        // A file at 0 is skipped altogether, while an interface sound at 0 is still sent to the
        // port with volume 0.
        QTest::newRow("file at 0 plays nothing") << true << 0.6 << 0.0 << QList<double>{0.6};
        QTest::newRow("file below 0 plays nothing") << true << 0.6 << -0.5 << QList<double>{0.6};
        QTest::newRow("interface sound at 0 still plays")
            << true << 0.0 << 0.7 << QList<double>{0.0, 0.7};
        // Both paths are limited to 1.0: the preference of 3.0 and the file volume of 1.5.
        QTest::newRow("volumes above 1 are capped")
            << true << 3.0 << 1.5 << QList<double>{1.0, 1.0};
    }

    void sounds()
    {
        QFETCH(bool, soundsEnabled);
        QFETCH(double, soundVolume);
        QFETCH(double, fileVolume);
        QFETCH(QList<double>, played);
        Fixture f;
        f.init();
        f.prefs->setSoundsEnabled(soundsEnabled);
        f.prefs->setSoundVolume(soundVolume);

        f.desktop->play(Sound::userJoin);
        f.desktop->playFile(QStringLiteral("/tmp/board/horn.ogg"), fileVolume);

        QList<double> volumes;
        for (const auto &[url, volume] : f.sounds->played) {
            volumes << volume;
            // A row may lack either sound, so the position in the list cannot tell which one this
            // is; the kind of URL does.
            const QUrl expected = url.isLocalFile()
                                      ? QUrl::fromLocalFile(QStringLiteral("/tmp/board/horn.ogg"))
                                      : QUrl(QStringLiteral("qrc:/sounds/user_join.wav"));
            QCOMPARE(url, expected);
        }
        QCOMPARE(volumes, played);
    }

    void soundUrlsNameEveryAsset()
    {
        // The list is written by hand, so a new Sound value is checked only once it is added here.
        const QList<QPair<Sound, QString>> sounds{
            {Sound::message, "message"},    {Sound::mention, "mention"},
            {Sound::join, "join"},          {Sound::leave, "leave"},
            {Sound::userJoin, "user_join"}, {Sound::userLeave, "user_leave"},
            {Sound::mute, "mute"},          {Sound::unmute, "unmute"},
            {Sound::deafen, "deafen"},      {Sound::undeafen, "undeafen"},
            {Sound::ring, "ring"}};
        for (const auto &[sound, name] : sounds)
            QCOMPARE(DesktopServices::soundUrl(sound).toString(),
                     QStringLiteral("qrc:/sounds/") + name + QStringLiteral(".wav"));
    }

    void flashAsksTheTaskbarAndSwallowsErrors()
    {
        Fixture f;
        f.init();
        f.desktop->flash();
        // The first call runs with a working taskbar, the second with a failing one. The fake
        // counts both, and an error that escaped would fail the test.
        f.taskbar->fail = true;
        f.desktop->flash();
        QCOMPARE(f.taskbar->flashes, 2);
    }

    void trayItemsShowTheWindowAndQuit()
    {
        Fixture f;
        f.init();
        int quits = 0;
        // The handler is a coroutine, so settle() must run before the counter is read.
        f.desktop->setOnQuit([&]() -> QCoro::Task<void> {
            ++quits;
            co_return;
        });
        f.tray->actions.open();
        // The journal was not cleared, so this also shows that init() does not bring up the
        // window.
        QCOMPARE(f.journal.lines, QStringList{"window.show"});
        f.tray->actions.quit();
        f.settle();
        QCOMPARE(quits, 1);
    }

    void disposeRemovesTheTrayOnce()
    {
        Fixture f;
        f.init();
        f.desktop->dispose();
        // Disposing twice must be harmless: the fake counts a single removal.
        f.desktop->dispose();
        QCOMPARE(f.tray->removals, 1);
        QVERIFY(!f.desktop->hasTray());
        // A forgotten tray is no longer told the count.
        f.desktop->setBadge(2);
        QCOMPARE(f.tray->toolTips, QStringList{"Orvell"});
        // The taskbar is separate from the tray and still gets the count after dispose().
        QCOMPARE(f.taskbar->overlays.size(), 1);
    }

    void finishesWithinAWait()
    {
        auto quick = []() -> QCoro::Task<void> { co_return; };
        QVERIFY(await(finishesWithin(quick(), std::chrono::milliseconds(50))));

        // A task that throws counts as finished: it ends after 10 ms, well within 2000, and its
        // exception does not reach the caller.
        auto failing = []() -> QCoro::Task<void> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            throw std::runtime_error("voice gone");
        };
        QVERIFY(await(finishesWithin(failing(), std::chrono::milliseconds(2000))));

        // Something that outlasts the wait: the wait gives up at its limit.
        auto slow = []() -> QCoro::Task<void> {
            // 300 ms outlasts the limit of 50, so the answer is false while the task still has
            // about 250 ms to run.
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        };
        QVERIFY(!await(finishesWithin(slow(), std::chrono::milliseconds(50))));
        // Let it end, so that nothing is left running.
        QTest::qWait(400);
    }
};

// Runs with a QCoreApplication, which gives the timers and coroutines an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestDesktopServices)
#include "tst_desktop_services.moc"
