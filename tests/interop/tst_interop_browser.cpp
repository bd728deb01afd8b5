// The protocol's own browser client (the livekit-client SDK in headless Chromium) and our room in
// one room of the loopback media server: each subscribes to the other's microphone and camera,
// and sound and pictures arrive on both sides. Code we did not write checks our server's wire
// format and media relay, and our client's.

#include "livekit/access_token.h"
#include "media_sources.h"
#include "rtc/rtc_engine.h"
#include "sfu/sfu_media.h"
#include "sfu/sfu_server.h"
#include "task_runner.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QVideoFrame>
#include <QVideoSink>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

using namespace orvell::media;
using namespace orvell::media::rtc;
namespace lk = orvell::media::livekit;
using orvell::test::await;

namespace {

// tokenFor() signs with this key and secret and the server's verifier is built from the same pair;
// if they differ, neither side is admitted.
const QString apiKey = QStringLiteral("interop-key");
const QByteArray secret = "interop secret of the room tokens";
const QString roomName = QStringLiteral("interop");
const QString ours = QStringLiteral("orvell");
const QString theirs = QStringLiteral("browser");
// Our sine at half volume arrives near -9 dB; Chromium's fake microphone beeps a few times a
// second, so both sides take the loudest reading of a window.
constexpr double loud = -30.0;
constexpr auto window = std::chrono::seconds(4);
// The whole call, browser start included, stays within this.
constexpr int budgetMs = 45'000;

// Both sides get the same room and differ only in identity, which is also how each finds the
// other's tracks. One hour outlasts the 45-second budget of the call.
QString tokenFor(const QString &identity)
{
    lk::Grants grants;
    grants.identity = identity;
    grants.name = identity;
    grants.room = roomName;
    return lk::AccessToken::sign(grants, apiKey, secret, std::chrono::hours(1));
}

// The installed SDK's browser build, or empty when npm has not installed it.
QString sdkScript()
{
    // The environment variable wins over the path compiled in, so another copy of the modules can
    // be used without a rebuild.
    QString modules = qEnvironmentVariable("ORVELL_INTEROP_MODULES");
    if (modules.isEmpty())
        modules = QStringLiteral(ORVELL_INTEROP_MODULES);
    const QString script = modules + QStringLiteral("/livekit-client/dist/livekit-client.umd.js");
    // Made absolute because the path later becomes a file URL for the page.
    return QFileInfo::exists(script) ? QFileInfo(script).absoluteFilePath() : QString();
}

QString chromiumBinary()
{
    // A configured browser that cannot be found gives an empty result, not a fallback to the names
    // below, so the test skips instead of running some other Chromium.
    const QString configured = qEnvironmentVariable("ORVELL_CHROMIUM");
    if (!configured.isEmpty())
        return QStandardPaths::findExecutable(configured);
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Chromium running the page, with what the page reported so far. Chromium never exits by itself
// and forks helpers, so it runs in a process group of its own that goes as a whole.
class Browser : public QObject {
public:
    // One console line of the page: its first word is the name, the k=v words after it are the
    // fields.
    struct Event {
        QString name;
        QHash<QString, QString> fields;
    };

    ~Browser() override { stop(); }

    void start(const QString &binary, const QUrl &page)
    {
        m_process.setProgram(binary);
        // The fake device and fake prompt flags provide a camera and microphone without hardware
        // or a click, the autoplay flag lets sound play without a user gesture, and logging to
        // stderr is what brings the page's console lines to read().
        m_process.setArguments({
            QStringLiteral("--headless=new"),
            QStringLiteral("--no-sandbox"),
            QStringLiteral("--use-fake-device-for-media-stream"),
            QStringLiteral("--use-fake-ui-for-media-stream"),
            QStringLiteral("--autoplay-policy=no-user-gesture-required"),
            // Host candidates as addresses: our server does not resolve mDNS names.
            QStringLiteral("--disable-features=WebRtcHideLocalIpsWithMdns"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--enable-logging=stderr"),
            QStringLiteral("--v=0"),
            QStringLiteral("--user-data-dir=") + m_profile.path(),
            page.toString(QUrl::FullyEncoded),
        });
        // Only stderr is read; stdout is discarded so it cannot mix with the console lines.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Runs in the child before Chromium is executed and makes it the leader of a new group
        // whose id equals its pid. stop() depends on that to reach the helpers through the
        // negative pid.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        connect(&m_process, &QProcess::readyReadStandardError, this, &Browser::read);
        m_process.start();
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // Can be called again or before start(): without a running process there is no pid and nothing
    // to wait for.
    void stop()
    {
        const qint64 pid = m_process.processId();
        // The pid is 0 when nothing runs, and kill() with 0 would signal the test's own process
        // group.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        // Waits for the killed process to be reaped, because the profile directory is deleted
        // before m_process is destroyed.
        if (running())
            m_process.waitForFinished(5000);
    }

    const QList<Event> &events() const { return m_events; }
    // The page's own log lines, for a failure's message.
    QString log() const { return m_log.join(QLatin1Char('\n')); }

    // Searches everything reported so far, so an event that came in before the caller began
    // polling still counts.
    bool joined(const QString &identity) const
    {
        for (const Event &event : m_events) {
            if (event.name == QLatin1String("joined") &&
                event.fields.value(QStringLiteral("identity")) == identity)
                return true;
        }
        return false;
    }
    bool subscribed(const QString &kind, const QString &identity) const
    {
        for (const Event &event : m_events) {
            if (event.name == QLatin1String("subscribed") &&
                event.fields.value(QStringLiteral("kind")) == kind &&
                event.fields.value(QStringLiteral("identity")) == identity)
                return true;
        }
        return false;
    }
    // The loudest reading of `identity`'s audio so far.
    double loudest(const QString &identity) const
    {
        // Returned while there is no reading; it lies far below the -30 dB threshold, so a caller
        // polling for sound keeps waiting.
        double best = -200.0;
        for (const Event &event : m_events) {
            if (event.name == QLatin1String("audio") &&
                event.fields.value(QStringLiteral("identity")) == identity)
                best = std::max(best, event.fields.value(QStringLiteral("rms")).toDouble());
        }
        return best;
    }
    QSize videoSize(const QString &identity) const
    {
        // Newest first, so a change of resolution replaces earlier sizes. Without a report the
        // result is an invalid QSize, which equals no real picture size.
        for (qsizetype i = m_events.size() - 1; i >= 0; --i) {
            const Event &event = m_events.at(i);
            if (event.name == QLatin1String("video") &&
                event.fields.value(QStringLiteral("identity")) == identity)
                return {event.fields.value(QStringLiteral("width")).toInt(),
                        event.fields.value(QStringLiteral("height")).toInt()};
        }
        return {};
    }
    // A disconnect counts as an error too. The text comes from "what", or from "reason" when that
    // is absent: "disconnected reason=x" becomes "disconnected x".
    QStringList errors() const
    {
        QStringList found;
        for (const Event &event : m_events) {
            if (event.name == QLatin1String("error") || event.name == QLatin1String("disconnected"))
                found << event.name + QLatin1Char(' ') +
                             event.fields.value(QStringLiteral("what"),
                                                event.fields.value(QStringLiteral("reason")));
        }
        return found;
    }

private:
    // Stderr arrives in arbitrary pieces. An unfinished line stays in m_pending until a later call
    // brings its newline.
    void read()
    {
        m_pending += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            // Decoded only once the line is whole, so a UTF-8 character split between two reads is
            // not damaged.
            const QString line = QString::fromUtf8(m_pending.left(end));
            // Removed before the line is examined: the continue statements below would otherwise
            // find the same line forever.
            m_pending.remove(0, end + 1);
            // Console lines read: [...:INFO:CONSOLE(n)] "ORVELL <event> k=v ...", source: ...
            static const QRegularExpression console(QStringLiteral("\"ORVELL ([^\"]*)\""));
            const QRegularExpressionMatch match = console.match(line);
            // Chromium's own log output shares the stream and is passed over here.
            if (!match.hasMatch())
                continue;
            m_log << match.captured(1);
            const QStringList words = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A message of nothing but spaces has no first word to take as the name.
            if (words.isEmpty())
                continue;
            Event event{words.first(), {}};
            // "subscribed kind=audio identity=orvell" gives the name "subscribed" and two fields.
            // The split is at the first equals sign, so a value may contain more of them; a word
            // without a key is dropped.
            for (qsizetype i = 1; i < words.size(); ++i) {
                const qsizetype equals = words[i].indexOf(QLatin1Char('='));
                if (equals > 0)
                    event.fields.insert(words[i].left(equals), words[i].mid(equals + 1));
            }
            m_events << event;
        }
    }

    QProcess m_process;
    QTemporaryDir m_profile;
    QByteArray m_pending;
    QList<Event> m_events;
    QStringList m_log;
};

// The loudest level our subscriber decodes from `publication` over `span`.
double loudestHeard(RtcRoom &room, Publication *publication, std::chrono::milliseconds span)
{
    // The cast is unchecked: the publication must come from an RtcRoom, and must outlive the whole
    // span.
    auto *track = static_cast<RtcPublication *>(publication);
    // Also the result when no track could be read during the span.
    double best = gst::PeerConnection::silenceDb;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < span.count()) {
        // Asked anew in each round, since the subscriber or the track may be missing at any moment
        // of the span.
        if (room.subscriber() && track->hasTrack())
            best = std::max(best, room.subscriber()->audioRmsDb(track->remoteTrackId()));
        // Keeps the event loop running, so signalling and video frames are still handled while we
        // listen. At 20 ms a round, the four-second window gives at most about 200 readings.
        QTest::qWait(20);
    }
    return best;
}

} // namespace

// Browser and room are members, not locals of the test, because a failed check returns from the
// test function at once and cleanup() must still reach them. The room is declared after the engine
// that created it, so it is destroyed first.
class TestInteropBrowser : public QObject {
    Q_OBJECT

    QString m_chromium;
    QString m_sdk;
    std::unique_ptr<devserver::sfu::Media> m_media;
    std::unique_ptr<devserver::sfu::Server> m_server;
    std::unique_ptr<RtcEngine> m_engine;
    std::unique_ptr<RtcRoom> m_room;
    std::unique_ptr<Browser> m_browser;

private slots:
    void initTestCase()
    {
        // Each missing prerequisite skips the test instead of failing it, and all are checked
        // before the server starts.
        if (!devserver::sfu::Media::available())
            QSKIP("GStreamer's WebRTC elements are not installed");
        m_chromium = chromiumBinary();
        if (m_chromium.isEmpty())
            QSKIP("Chromium is not installed (scripts/install-deps.sh installs it)");
        m_sdk = sdkScript();
        if (m_sdk.isEmpty())
            QSKIP("livekit-client is not installed: run scripts/test.sh, or npm ci in a copy of "
                  "tests/interop and point ORVELL_INTEROP_MODULES at its node_modules");
        m_media = std::make_unique<devserver::sfu::Media>();
        m_server = std::make_unique<devserver::sfu::Server>(
            devserver::sfu::roomTokenVerifier(apiKey, secret), m_media->hooks());
        // Completes the link between the two: the server was built with the media's hooks, and now
        // the media learns its server.
        m_media->attach(m_server.get());
        QVERIFY(m_server->listen());
        m_engine = std::make_unique<RtcEngine>(orvell::test::toneSources(440));
    }

    void cleanup()
    {
        // Even after a failed check: no browser outlives the test.
        m_browser.reset();
        // Null when the test stopped before it created a room.
        if (m_room) {
            // A failure to leave is only logged, so the room is still destroyed below and the
            // result of the test stays as it was.
            try {
                await(m_room->disconnectFrom(), 5000);
            } catch (const std::exception &error) {
                qWarning() << "leaving failed:" << error.what();
            }
            m_room.reset();
        }
    }

    void cleanupTestCase()
    {
        // The server goes first, while the media whose hooks it holds is still there.
        m_server.reset();
        m_media.reset();
    }

    void callWithTheBrowserClient()
    {
        QElapsedTimer took;
        took.start();
        // One deadline is shared by the waits that take left(): after 30 seconds the next gets at
        // most 15000 ms, and once the budget is spent each gets 1 ms, never zero.
        const QDeadlineTimer deadline(budgetMs);
        const auto left = [&deadline] {
            return int(std::max<qint64>(deadline.remainingTime(), 1));
        };
        std::unique_ptr<Room> room = m_engine->createRoom(RoomOptions{});
        // Takes over ownership as the concrete type, whose subscriber() loudestHeard() needs. The
        // cast relies on RtcEngine creating RtcRoom objects.
        m_room.reset(static_cast<RtcRoom *>(room.release()));
        // Our side joins and publishes before the browser starts, so the browser client also has
        // to pick up tracks that were there before it joined.
        await(m_room->connectTo(m_server->url().toString(), tokenFor(ours)), left());
        await(m_room->localParticipant()->publishMicrophone({}, {}), left());
        // The browser must later report exactly this size, so the width and height here and the
        // check at the end change together.
        VideoCapture camera;
        camera.width = 320;
        camera.height = 240;
        camera.fps = 15;
        camera.maxBitrate = 300'000;
        await(m_room->localParticipant()->setCameraEnabled(true, camera), left());

        // The page is a local file, so the server's address, the browser's token and the SDK's
        // location are passed to it in the query.
        QUrl page = QUrl::fromLocalFile(QStringLiteral(ORVELL_INTEROP_PAGE));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("url"), m_server->url().toString());
        query.addQueryItem(QStringLiteral("token"), tokenFor(theirs));
        query.addQueryItem(QStringLiteral("sdk"), QUrl::fromLocalFile(m_sdk).toString());
        page.setQuery(query);
        m_browser = std::make_unique<Browser>();
        m_browser->start(m_chromium, page);
        Browser &browser = *m_browser;
        // An error or an exit of Chromium ends the wait as well, so a failure shows at once
        // instead of using up the budget. The two checks after it tell which of the three
        // happened.
        QTRY_VERIFY2_WITH_TIMEOUT(browser.joined(theirs) || !browser.errors().isEmpty() ||
                                      !browser.running(),
                                  qPrintable(browser.log()), left());
        QVERIFY2(browser.running(), "Chromium quit");
        QVERIFY2(browser.errors().isEmpty(), qPrintable(browser.log()));

        // Our side: the browser's microphone and camera, subscribed, with sound and pictures.
        const auto subscribed = [this](TrackSource source) {
            // Looked up on each call and null until the track has arrived, so it serves both as
            // the condition to poll and as the way to get the publication.
            Publication *publication = orvell::test::remotePublication(*m_room, theirs, source);
            return publication && publication->hasTrack() ? publication : nullptr;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(subscribed(TrackSource::microphone) &&
                                      subscribed(TrackSource::camera),
                                  qPrintable(browser.log()), left());
        Publication *microphone = subscribed(TrackSource::microphone);
        Publication *webcam = subscribed(TrackSource::camera);
        QCOMPARE(microphone->kind(), TrackKind::audio);
        QCOMPARE(webcam->kind(), TrackKind::video);
        QVERIFY(webcam->videoTrack());
        QVideoSink sink;
        // Created before the sink is attached, so that the first frame is counted too.
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        webcam->videoTrack()->attach(&sink);
        // Takes the full four seconds even if sound is heard at once. Frames arriving meanwhile
        // are already counted by the spy.
        const double heard = loudestHeard(*m_room, microphone, window);
        QVERIFY2(heard > loud, qPrintable(QStringLiteral("loudest %1 dB").arg(heard)));
        // Asks for several frames, so a single still picture is not enough.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, left());
        QVERIFY(!sink.videoFrame().size().isEmpty());
        webcam->videoTrack()->detach(&sink);

        // The browser's side: our microphone and camera, subscribed, loud and with pictures.
        QTRY_VERIFY2_WITH_TIMEOUT(browser.subscribed(QStringLiteral("audio"), ours) &&
                                      browser.subscribed(QStringLiteral("video"), ours),
                                  qPrintable(browser.log()), left());
        // The loudest reading can only rise as reports come in, so a pause between two of them
        // cannot undo a pass. Our tone at about -9 dB is well above the -30 dB asked for.
        QTRY_VERIFY2_WITH_TIMEOUT(browser.loudest(ours) > loud, qPrintable(browser.log()), left());
        QTRY_VERIFY2_WITH_TIMEOUT(browser.videoSize(ours) == QSize(320, 240),
                                  qPrintable(browser.log()), left());
        // Asked again at the end to catch an error or a disconnect reported after the join.
        QVERIFY2(browser.errors().isEmpty(), qPrintable(browser.log()));
        qInfo() << "call with the browser client took" << took.elapsed() << "ms; we heard" << heard
                << "dB, the browser" << browser.loudest(ours) << "dB";
    }
};

QTEST_MAIN(TestInteropBrowser)
#include "tst_interop_browser.moc"
