/*
 * Runs the Linux desktop backends for real: notifications over D-Bus, the launcher badge and the
 * interface sounds. A fake notification service is exported on a bus connection of its own, so
 * what the notifier sends crosses the session bus and is recorded for comparison. initTestCase
 * claims the service name; if it cannot, m_serviceBus stays empty and the bus tests skip, while
 * the sound tests skip when there is no audio output. The tests share the one fake service: init
 * clears its recorded calls before each run, but its ids go on growing.
 */
#include "desktop/desktop_services.h"
#include "linux/dbus_notifier.h"
#include "linux/launcher_taskbar.h"
#include "qt_sounds.h"
#include "task_runner.h"

#include <QAudioDevice>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::platform;
using orvell::test::await;

namespace {

// A notification service on its own bus connection, recording what it was sent.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Notify fills this by position, so the fields must keep the order of its parameters; swapping
    // two strings would compile and put the texts in the wrong place.
    struct Call {
        QString app;
        uint replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Call> calls;
    QStringList capabilities;
    // Holds the id handed out last, because Notify increments it before returning: the first
    // notification gets 41, and a test reads 41 here once show() has been awaited.
    uint nextId = 40;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // QtDBus finds this slot by its name and argument types, so the signature has to stay the one
    // the interface uses on the wire, susssasa{sv}i.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int timeout)
    {
        calls.append({app, replaces, icon, summary, body, actions, hints, timeout});
        return ++nextId;
    }
};

const char *const kNoService = "no session bus, or a notification service already runs on it";
// Qt keeps bus connections by name; the same name is needed again to disconnect this one.
const QString kServiceConnection = QStringLiteral("orvell-test-notifications");

} // namespace

// The Linux desktop backends against a private session bus and a silent sound server.
class TestDesktopLinux : public QObject {
    Q_OBJECT

    FakeNotifications m_service;
    // Set after the object is exported and the service name is owned, so a value here means that
    // the fake service can be reached.
    std::optional<QDBusConnection> m_serviceBus;

    // A signal from the fake service, as a real server sends it.
    void emitSignal(const QString &name, const QVariantList &args)
    {
        QDBusMessage message =
            QDBusMessage::createSignal(DBusNotifier::kPath, DBusNotifier::kInterface, name);
        message.setArguments(args);
        QVERIFY(m_serviceBus->send(message));
    }

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            return;
        // A second connection beside the shared sessionBus(), so the service side has its own
        // address on the bus, as a separate process would.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServiceConnection);
        if (!bus.isConnected() ||
            !bus.registerObject(DBusNotifier::kPath, &m_service, QDBusConnection::ExportAllSlots))
            return;
        // Fails when another process owns the name, as on a desktop with a running notification
        // service. The connection is then dropped and the tests skip instead of talking to that
        // service.
        if (!bus.registerService(DBusNotifier::kService)) {
            QDBusConnection::disconnectFromBus(kServiceConnection);
            return;
        }
        m_serviceBus = bus;
    }

    void cleanupTestCase()
    {
        if (m_serviceBus) {
            m_serviceBus->unregisterService(DBusNotifier::kService);
            QDBusConnection::disconnectFromBus(kServiceConnection);
        }
    }

    // QtTest calls this before each data row as well, so a row can expect exactly one recorded
    // call.
    void init() { m_service.calls.clear(); }

    // The rows differ in "body-markup". With it the texts are escaped, so "&amp;" given as plain
    // text must arrive as "&amp;amp;"; without it the same title must arrive unchanged.
    void notifySendsASilentNotificationWithItsTexts_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentTitle");
        QTest::addColumn<QString>("sent");
        // The title carries the author's and the channel's names, as free as any message.
        QTest::newRow("markup server gets both texts escaped")
            << QStringList{"body", "body-markup", "actions"} << "Анна <b>&amp; #общий"
            << "<b>жирно</b> & <a href=\"x\">ссылка</a>"
            << "Анна &lt;b&gt;&amp;amp; #общий"
            << "&lt;b&gt;жирно&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;ссылка&lt;/a&gt;";
        QTest::newRow("plain server gets them as they are")
            << QStringList{"body", "actions"} << "Анна <b>&amp; #общий"
            << "a < b & c"
            << "Анна <b>&amp; #общий"
            << "a < b & c";
    }

    void notifySendsASilentNotificationWithItsTexts()
    {
        if (!m_serviceBus)
            QSKIP(kNoService);
        QFETCH(QStringList, capabilities);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, sentTitle);
        QFETCH(QString, sent);
        // Set before setUp, so anything the notifier asks the service from then on gets this row's
        // answer.
        m_service.capabilities = capabilities;
        DBusNotifier notifier;
        await(notifier.setUp());
        await(notifier.show(title, body, [] {}));

        QCOMPARE(m_service.calls.size(), 1);
        const auto &call = m_service.calls.first();
        QCOMPARE(call.app, QStringLiteral("Orvell"));
        QCOMPARE(call.replaces, 0u);
        QCOMPARE(call.summary, sentTitle);
        QCOMPARE(call.body, sent);
        QCOMPARE(call.actions.value(0), QStringLiteral("default"));
        // Actions travel as a flat list of key and label, so two entries are one action.
        QCOMPARE(call.actions.size(), 2);
        QCOMPARE(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        // -1 leaves the time on screen to the notification service.
        QCOMPARE(call.timeout, -1);
    }

    void clickRunsTheCallbackOnceAndClosingForgetsIt()
    {
        if (!m_serviceBus)
            QSKIP(kNoService);
        m_service.capabilities = {QStringLiteral("actions")};
        DBusNotifier notifier;
        await(notifier.setUp());
        int first = 0;
        int second = 0;
        await(notifier.show(QStringLiteral("a"), QStringLiteral("b"), [&] { ++first; }));
        // Must be read before the second show(), which moves nextId on.
        const uint firstId = m_service.nextId;
        await(notifier.show(QStringLiteral("c"), QStringLiteral("d"), [&] { ++second; }));
        const uint secondId = m_service.nextId;
        QCOMPARE(notifier.openCount(), 2);

        // Another action key, or another application's notification, is not a click on ours.
        emitSignal(QStringLiteral("ActionInvoked"), {firstId, QStringLiteral("reply")});
        emitSignal(QStringLiteral("ActionInvoked"), {secondId + 100, QStringLiteral("default")});
        emitSignal(QStringLiteral("ActionInvoked"), {firstId, QStringLiteral("default")});
        // Messages from one connection arrive in order, so once this click has counted, the two
        // signals before it have been handled without counting.
        QTRY_COMPARE(first, 1);
        emitSignal(QStringLiteral("NotificationClosed"), {firstId, 2u});
        emitSignal(QStringLiteral("ActionInvoked"), {firstId, QStringLiteral("default")});

        emitSignal(QStringLiteral("NotificationClosed"), {secondId, 1u});
        QTRY_COMPARE(notifier.openCount(), 0);
        emitSignal(QStringLiteral("ActionInvoked"), {secondId, QStringLiteral("default")});
        // A signal that must do nothing leaves nothing to wait for, so the late clicks get 50 ms
        // to arrive before the counters are compared.
        QTest::qWait(50);
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
    }

    void setUpFailsWithoutAService()
    {
        if (!m_serviceBus)
            QSKIP(kNoService);
        // The name unowned stands for a desktop without a notification service.
        m_serviceBus->unregisterService(DBusNotifier::kService);
        DBusNotifier notifier;
        auto failure = orvell::test::failureOf<DesktopError>(notifier.setUp());
        // The name is taken back before the result is checked: a failing check returns at once and
        // would leave the later tests without a service.
        QVERIFY(m_serviceBus->registerService(DBusNotifier::kService));
        QVERIFY(failure.has_value());
        QVERIFY2(QString::fromUtf8(failure->what()).contains(QStringLiteral("ServiceUnknown")),
                 failure->what());
    }

    void badgeIsSentAsTheLauncherCount()
    {
        if (!m_serviceBus)
            QSKIP(kNoService);
        // Listen as a dock does: any sender, this interface and member.
        QDBusConnection listener = *m_serviceBus;
        // The bus connection needs a slot named by string, and the spy needs a signal, so
        // onLauncherUpdate passes the arguments on to launcherUpdate.
        QSignalSpy spy(this, &TestDesktopLinux::launcherUpdate);
        QVERIFY(listener.connect(
            QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), this, SLOT(onLauncherUpdate(QString, QVariantMap))));
        LauncherTaskbar taskbar(nullptr);
        taskbar.setOverlay(7, QStringLiteral("ignored"));
        taskbar.setOverlay(0, QString());
        // Both overlays must send an update: 7 shows the count, and 0 hides it through
        // "count-visible".
        QTRY_COMPARE(spy.count(), 2);
        listener.disconnect(
            QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), this, SLOT(onLauncherUpdate(QString, QVariantMap)));

        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("application://orvell.desktop"));
        const auto shown = spy.at(0).at(1).toMap();
        QCOMPARE(shown.value(QStringLiteral("count")).toLongLong(), 7);
        QCOMPARE(shown.value(QStringLiteral("count-visible")).toBool(), true);
        const auto cleared = spy.at(1).at(1).toMap();
        QCOMPARE(cleared.value(QStringLiteral("count-visible")).toBool(), false);
    }

    void interfaceSoundPlaysToTheEndAndReleasesItsPlayer()
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            QSKIP("no sound server (PulseAudio) to play into");
        const QUrl source = DesktopServices::soundUrl(Sound::message);
        QVERIFY2(QFile::exists(QStringLiteral(":/sounds/message.wav")),
                 "the sounds are not in the resources");

        QtSounds sounds;
        QSignalSpy finished(&sounds, &QtSounds::finished);
        // Two at once: each has its own player.
        sounds.play(source, 0.6);
        sounds.play(DesktopServices::soundUrl(Sound::mention), 0.6);
        // Checked before the event loop runs again, so neither sound can have finished yet.
        QCOMPARE(sounds.playing(), 2);
        QCOMPARE(sounds.findChildren<QMediaPlayer *>().size(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10'000);
        for (const auto &args : finished)
            QVERIFY2(args.at(1).toBool(), qPrintable(args.at(0).toUrl().toString()));
        QCOMPARE(sounds.playing(), 0);
        // A player object may outlive its place in the playing() count, so its removal is waited
        // for.
        QTRY_VERIFY(sounds.findChildren<QMediaPlayer *>().isEmpty());
    }

    void missingSoundFileFailsAndReleasesItsPlayer()
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            QSKIP("no sound server (PulseAudio) to play into");
        QtSounds sounds;
        QSignalSpy finished(&sounds, &QtSounds::finished);
        // Has to be announced before play(); QtTest also fails the test if the warning does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^sound failed: .*nothing-here.wav"));
        sounds.play(QUrl::fromLocalFile(QStringLiteral("/nonexistent/nothing-here.wav")), 0.5);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QCOMPARE(sounds.playing(), 0);
        QTRY_VERIFY(sounds.findChildren<QMediaPlayer *>().isEmpty());
    }

signals:
    void launcherUpdate(const QString &appUri, const QVariantMap &properties);

public slots:
    // Not a test: the receiver of the launcher signal.
    void onLauncherUpdate(const QString &appUri, const QVariantMap &properties)
    {
        emit launcherUpdate(appUri, properties);
    }
};

QTEST_MAIN(TestDesktopLinux)
#include "tst_desktop_linux.moc"
