/*
 * Drives a real window together with the app host to check closing into the tray, the order of
 * steps in a quit, and when the app counts as visible. A fixture shows the window, hands it and
 * the faked desktop services to the host, and records the host's signals in spies. Tests then
 * close the window, run the tray's quit action or call the host's handlers directly. A quit ends
 * later than the call that starts it, so the tests wait for quitFinished.
 */
#include "app_host.h"
#include "desktop_port_fakes.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace orvell;
using namespace orvell::test;

namespace {

// A shown window watched by the host, with desktop services over fakes.
struct WindowFixture {
    // Order matters here: the spies need the host when they are built, and members die in reverse,
    // so the host goes before the window and the desktop services it was given pointers to.
    DesktopFixture desk;
    QWindow window;
    AppHost host;
    QSignalSpy visible{&host, &AppHost::appVisibleChanged};
    QSignalSpy finished{&host, &AppHost::quitFinished};

    explicit WindowFixture(bool trayFails = false)
        : desk(false, trayFails)
    {
        desk.init();
        host.setDesktop(desk.desktop.get());
        window.resize(400, 300);
        window.show();
        // Whatever the window system reports about the first showing is over before a test.
        (void)QTest::qWaitForWindowExposed(&window);
        QTest::qWait(20);
        host.attach(&window);
    }

    // Takes the first argument of each recorded signal, in order and with repeats kept, so a test
    // can compare the whole sequence at once.
    QList<bool> visibleSignals() const
    {
        QList<bool> out;
        for (const auto &args : visible)
            out << args.at(0).toBool();
        return out;
    }
};

} // namespace

class TestAppHostWindow : public QObject {
    Q_OBJECT

private slots:
    void closeHidesIntoTheTrayOnlyWhenThereIsOne_data()
    {
        QTest::addColumn<bool>("trayExists");
        QTest::addColumn<bool>("closeToTray");
        QTest::addColumn<bool>("hides");
        QTest::newRow("tray and preference") << true << true << true;
        QTest::newRow("preference off") << true << false << false;
        QTest::newRow("no tray to hide into") << false << true << false;
        QTest::newRow("neither") << false << false << false;
    }

    void closeHidesIntoTheTrayOnlyWhenThereIsOne()
    {
        QFETCH(bool, trayExists);
        QFETCH(bool, closeToTray);
        QFETCH(bool, hides);
        if (!trayExists)
            QTest::ignoreMessage(QtWarningMsg, "tray setup failed: no tray");
        WindowFixture f(!trayExists);
        f.desk.prefs->setCloseToTray(closeToTray);
        f.visible.clear();

        // Both outcomes refuse this close event: the host either hides the window itself or starts
        // a quit that closes it at the end.
        QVERIFY(!f.window.close());
        if (hides) {
            QVERIFY(!f.window.isVisible());
            QCOMPARE(f.visibleSignals(), QList<bool>{false});
            QVERIFY(!f.host.quitting());
            // Gives a quit started by mistake time to finish; checked at once, a count of 0 would
            // prove little.
            QTest::qWait(20);
            QCOMPARE(f.finished.count(), 0);
            QCOMPARE(f.desk.tray->removals, 0);
        } else {
            QTRY_COMPARE(f.finished.count(), 1);
            QVERIFY(!f.window.isVisible());
            QCOMPARE(f.desk.tray->removals, trayExists ? 1 : 0);
        }
    }

    void trayQuitLeavesVoiceThenRemovesTheIconThenCloses()
    {
        WindowFixture f;
        // Start-up wires the tray's quit item to the host.
        f.desk.desktop->setOnQuit([&f] { return f.host.quit(); });
        // The fake tray writes to this same list, so one comparison shows the order across voice,
        // tray and window.
        QStringList &journal = f.desk.journal.lines;
        // A coroutine lambda reads its captures through the closure, not its own frame, so the
        // stored function has to outlive the sleep.
        f.host.setLeaveVoice([&journal]() -> QCoro::Task<void> {
            journal << QStringLiteral("voice.leave");
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            journal << QStringLiteral("voice.left");
        });
        // The window's own close is refused while voice is still being left.
        connect(&f.window, &QWindow::visibleChanged, this, [&] {
            if (!f.window.isVisible())
                journal << QStringLiteral("window.closed");
        });

        f.desk.tray->actions.quit();
        QVERIFY(f.host.quitting());
        QVERIFY(!f.window.close());
        QVERIFY(f.window.isVisible());

        QTRY_COMPARE(f.finished.count(), 1);
        QCOMPARE(journal,
                 (QStringList{"voice.leave", "voice.left", "tray.remove", "window.closed"}));
    }

    void quitFromTheTrayAfterHidingClosesTheHiddenWindow()
    {
        WindowFixture f;
        f.desk.desktop->setOnQuit([&f] { return f.host.quit(); });
        // No preference is set here, so this close hides the window only if close-to-tray is on by
        // default.
        QVERIFY(!f.window.close());
        QVERIFY(!f.window.isVisible());
        f.desk.tray->actions.quit();
        QTRY_COMPARE(f.finished.count(), 1);
        QCOMPARE(f.desk.tray->removals, 1);
    }

    void voiceThatHangsDoesNotHoldTheQuit()
    {
        WindowFixture f;
        f.desk.prefs->setCloseToTray(false);
        f.host.setQuitWait(std::chrono::milliseconds(100));
        int leaves = 0;
        f.host.setLeaveVoice([&leaves]() -> QCoro::Task<void> {
            ++leaves;
            co_await QCoro::sleepFor(std::chrono::milliseconds(600));
        });
        QTest::ignoreMessage(QtWarningMsg, "leaving voice did not finish in time; quitting anyway");

        QVERIFY(!f.window.close());
        QTRY_VERIFY(f.host.quitting());
        // A second click while quitting starts nothing new.
        QVERIFY(!f.window.close());
        // 400 ms lies between the 100 ms quit wait and the 600 ms leave, so passing shows that the
        // quit did not wait for voice.
        QTRY_COMPARE_WITH_TIMEOUT(f.finished.count(), 1, 400);
        QCOMPARE(leaves, 1);
        QCOMPARE(f.desk.tray->removals, 1);
        // Let the abandoned leave end before the fixture goes.
        QTest::qWait(700);
    }

    void focusAndMinimisingTellWhetherTheAppIsVisible()
    {
        WindowFixture f;
        f.visible.clear();
        f.host.activeChanged(false); // blur: video stays on
        f.host.visibilityChanged(QWindow::Minimized);
        f.host.visibilityChanged(QWindow::Windowed);  // restore
        f.host.activeChanged(true);                   // focus
        f.host.visibilityChanged(QWindow::Maximized); // no restore: it was in sight
        // Minimising gives false, restoring gives true and the focus gives true again; the blur
        // and the maximising of a window already in sight give nothing.
        QCOMPARE(f.visibleSignals(), (QList<bool>{false, true, true}));
    }
};

QTEST_MAIN(TestAppHostWindow)
#include "tst_app_host_window.moc"
