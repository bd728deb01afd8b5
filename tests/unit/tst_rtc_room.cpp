// Two of our rooms in one room of the loopback media server, in one process: sound and pictures
// go both ways, mute silences, leaving and a dropped signalling link are seen as the other side
// and the user would see them.

#include "media_sources.h"
#include "rtc/rtc_engine.h"
#include "sfu/sfu_media.h"
#include "sfu/sfu_server.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWebSocket>
#include <cmath>
#include <gst/gst.h>

using namespace orvell::media;
using namespace orvell::media::rtc;

namespace {

constexpr double loud = -30.0; // a sine at half volume arrives near -9 dB
constexpr double silent = -70.0;

VideoCapture videoOf(int width, int height, int fps, int bitrate)
{
    VideoCapture capture;
    capture.width = width;
    capture.height = height;
    capture.fps = fps;
    capture.maxBitrate = bitrate;
    return capture;
}

MediaSources testSources(int frequency)
{
    MediaSources sources = orvell::test::toneSources(frequency);
    sources.screen = [](const QString &id, const VideoCapture &) {
        return id == QLatin1String("screen:0")
                   ? QStringLiteral("videotestsrc is-live=true pattern=smpte")
                   : QString();
    };
    return sources;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Whether the step fails. (QCoro's waitFor never returns for a task that threw before its first
// suspension, so the exception is caught inside a task of our own.)
bool fails(QCoro::Task<void> task)
{
    return QCoro::waitFor([](QCoro::Task<void> step) -> QCoro::Task<bool> {
        try {
            co_await std::move(step);
        } catch (const std::exception &) {
            co_return true;
        }
        co_return false;
    }(std::move(task)));
}

// The loudest level our subscriber connection decodes from `identity`'s microphone.
double heard(RtcRoom &room, const QString &identity)
{
    for (Participant *participant : room.remoteParticipants()) {
        if (participant->identity() != identity)
            continue;
        for (Publication *publication : participant->publications()) {
            auto *remote = static_cast<RtcPublication *>(publication);
            if (remote->source() == TrackSource::microphone && remote->hasTrack() &&
                room.subscriber())
                return room.subscriber()->audioRmsDb(remote->remoteTrackId());
        }
    }
    return gst::PeerConnection::silenceDb;
}

Publication *remote(RtcRoom &room, const QString &identity, TrackSource source)
{
    return orvell::test::remotePublication(room, identity, source);
}

// Listens to what is played into the sound server's null sink, through its monitor.
class SinkMonitor {
public:
    SinkMonitor()
    {
        GError *error = nullptr;
        m_pipeline = gst_parse_launch("pulsesrc device=nullsink.monitor ! audioconvert ! "
                                      "level name=meter interval=100000000 post-messages=true ! "
                                      "fakesink sync=false",
                                      &error);
        if (error) {
            g_error_free(error);
            return;
        }
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
            gst_element_get_state(m_pipeline, nullptr, nullptr, 3 * GST_SECOND) ==
                GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
        }
    }
    ~SinkMonitor()
    {
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
        }
    }
    bool running() const { return m_pipeline != nullptr; }
    // The loudest reading (dB) over the next `ms`.
    double loudest(int ms)
    {
        double best = -200;
        GstBus *bus = gst_element_get_bus(m_pipeline);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ELEMENT)) {
                const GstStructure *s = gst_message_get_structure(message);
                if (s && gst_structure_has_name(s, "level")) {
                    const GValue *rms = gst_structure_get_value(s, "rms");
                    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                    auto *array = static_cast<GValueArray *>(g_value_get_boxed(rms));
                    for (guint i = 0; array && i < array->n_values; ++i)
                        best = std::max(best, g_value_get_double(g_value_array_get_nth(array, i)));
                    G_GNUC_END_IGNORE_DEPRECATIONS
                }
                gst_message_unref(message);
            }
            QThread::msleep(10);
        }
        gst_object_unref(bus);
        return best;
    }

private:
    GstElement *m_pipeline = nullptr;
};

} // namespace

class TestRtcRoom : public QObject {
    Q_OBJECT

    std::unique_ptr<devserver::sfu::Media> media;
    std::unique_ptr<devserver::sfu::Server> server;
    std::unique_ptr<RtcEngine> engineA;
    std::unique_ptr<RtcEngine> engineB;

    std::unique_ptr<RtcRoom> join(RtcEngine &engine, const QString &identity)
    {
        std::unique_ptr<Room> room = engine.createRoom(RoomOptions{});
        std::unique_ptr<RtcRoom> rtc(static_cast<RtcRoom *>(room.release()));
        await(rtc->connectTo(server->url().toString(), identity + QStringLiteral(":call")));
        return rtc;
    }

private slots:
    void initTestCase()
    {
        if (!devserver::sfu::Media::available())
            QSKIP("GStreamer's WebRTC elements are not installed");
        media = std::make_unique<devserver::sfu::Media>();
        server = std::make_unique<devserver::sfu::Server>(
            [](const QString &token) -> std::optional<devserver::sfu::Admission> {
                const QStringList parts = token.split(QLatin1Char(':'));
                if (parts.size() != 2)
                    return std::nullopt;
                return devserver::sfu::Admission{parts[0], parts[0], parts[1]};
            },
            media->hooks());
        media->attach(server.get());
        QVERIFY(server->listen());
        engineA = std::make_unique<RtcEngine>(testSources(440));
        engineB = std::make_unique<RtcEngine>(testSources(660));
    }

    void cleanupTestCase()
    {
        server.reset();
        media.reset();
    }

    void callBetweenTwo()
    {
        auto anna = join(*engineA, QStringLiteral("anna"));
        auto boris = join(*engineB, QStringLiteral("boris"));
        QVERIFY(anna->localParticipant());
        QCOMPARE(anna->localParticipant()->identity(), QStringLiteral("anna"));
        QTRY_COMPARE_WITH_TIMEOUT(anna->remoteParticipants().size(), 1, 5000);
        QCOMPARE(boris->remoteParticipants().size(), 1);
        QCOMPARE(boris->remoteParticipants().first()->identity(), QStringLiteral("anna"));

        QSignalSpy annaHears(anna.get(), &Room::trackSubscribed);
        QSignalSpy borisHears(boris.get(), &Room::trackSubscribed);
        QSignalSpy published(anna.get(), &Room::localTrackPublished);
        await(anna->localParticipant()->publishMicrophone({}, {}));
        await(boris->localParticipant()->publishMicrophone({}, {}));
        QCOMPARE(published.count(), 1);
        QCOMPARE(anna->localParticipant()->publications().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!borisHears.isEmpty(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(!annaHears.isEmpty(), 8000);
        // Sound flows both ways and arrives loud.
        QTRY_VERIFY_WITH_TIMEOUT(heard(*boris, QStringLiteral("anna")) > loud, 8000);
        QTRY_VERIFY_WITH_TIMEOUT(heard(*anna, QStringLiteral("boris")) > loud, 8000);

        // The server hears who speaks.
        QTRY_VERIFY_WITH_TIMEOUT(boris->activeSpeakers().contains(QStringLiteral("anna")), 5000);

        // Muting: the other side is told and hears silence.
        QSignalSpy muted(boris.get(), &Room::trackMuted);
        await(anna->localParticipant()->setMicrophoneEnabled(false));
        QTRY_VERIFY_WITH_TIMEOUT(!muted.isEmpty(), 5000);
        QVERIFY(remote(*boris, QStringLiteral("anna"), TrackSource::microphone)->muted());
        QTRY_VERIFY_WITH_TIMEOUT(heard(*boris, QStringLiteral("anna")) < silent, 5000);
        QSignalSpy unmuted(boris.get(), &Room::trackUnmuted);
        await(anna->localParticipant()->setMicrophoneEnabled(true));
        QTRY_VERIFY_WITH_TIMEOUT(!unmuted.isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(heard(*boris, QStringLiteral("anna")) > loud, 5000);

        // Deafened: our side silences the received track at once.
        Publication *fromBoris = remote(*anna, QStringLiteral("boris"), TrackSource::microphone);
        fromBoris->setEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(heard(*anna, QStringLiteral("boris")) < silent, 5000);
        fromBoris->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(heard(*anna, QStringLiteral("boris")) > loud, 5000);

        // A camera, seen by the other side as frames in a view's sink.
        QSignalSpy borisSees(boris.get(), &Room::trackSubscribed);
        await(anna->localParticipant()->setCameraEnabled(true, videoOf(320, 240, 15, 300'000)));
        QTRY_VERIFY_WITH_TIMEOUT(!borisSees.isEmpty(), 8000);
        Publication *camera = remote(*boris, QStringLiteral("anna"), TrackSource::camera);
        QVERIFY(camera && camera->hasTrack() && camera->videoTrack());
        QVideoSink sink;
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        camera->videoTrack()->attach(&sink);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 8000);
        QCOMPARE(sink.videoFrame().size(), QSize(320, 240));
        camera->videoTrack()->detach(&sink);
        // The sender sees its own picture too.
        Publication *own = nullptr;
        for (Publication *publication : anna->localParticipant()->publications())
            own = publication->source() == TrackSource::camera ? publication : own;
        QVERIFY(own && own->videoTrack());
        QVideoSink selfView;
        own->videoTrack()->attach(&selfView);
        QTRY_COMPARE_WITH_TIMEOUT(selfView.videoFrame().size(), QSize(320, 240), 5000);
        own->videoTrack()->detach(&selfView);

        // Switched off: the track goes on both sides.
        QSignalSpy cameraGone(boris.get(), &Room::trackUnsubscribed);
        QSignalSpy unpublished(anna.get(), &Room::localTrackUnpublished);
        await(anna->localParticipant()->setCameraEnabled(false, {}));
        QCOMPARE(unpublished.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!cameraGone.isEmpty(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(!remote(*boris, QStringLiteral("anna"), TrackSource::camera),
                                 5000);

        // A screen share at a scaled-down size.
        QSignalSpy shareSeen(boris.get(), &Room::trackSubscribed);
        await(anna->localParticipant()->setScreenShareEnabled(true, QStringLiteral("screen:0"),
                                                              videoOf(640, 360, 15, 500'000), {}));
        QTRY_VERIFY_WITH_TIMEOUT(!shareSeen.isEmpty(), 8000);
        await(anna->localParticipant()->setSenderEncodings(TrackSource::screenShare,
                                                           {SenderEncoding{2.0, 10, 400'000}}));
        Publication *share = remote(*boris, QStringLiteral("anna"), TrackSource::screenShare);
        QVERIFY(share && share->videoTrack());
        QVideoSink shareSink;
        share->videoTrack()->attach(&shareSink);
        QTRY_COMPARE_WITH_TIMEOUT(shareSink.videoFrame().size(), QSize(320, 180), 8000);
        share->videoTrack()->detach(&shareSink);
        // A source that cannot be captured is refused before anything is announced.
        QVERIFY(fails(anna->localParticipant()->setScreenShareEnabled(
            true, QStringLiteral("window:1"), {}, {})));

        // Leaving: the other side sees the participant go.
        QSignalSpy left(boris.get(), &Room::participantDisconnected);
        QSignalSpy closed(anna.get(), &Room::disconnected);
        await(anna->disconnectFrom());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().value<DisconnectReason>(),
                 DisconnectReason::clientInitiated);
        QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 5000);
        QVERIFY(boris->remoteParticipants().isEmpty());
        await(boris->disconnectFrom());
    }

    void lateJoinerAndResume()
    {
        auto anna = join(*engineA, QStringLiteral("anna"));
        await(anna->localParticipant()->publishMicrophone({}, {}));
        // Boris comes after Anna already speaks: he gets her track at once.
        auto boris = join(*engineB, QStringLiteral("boris"));
        QTRY_VERIFY_WITH_TIMEOUT(heard(*boris, QStringLiteral("anna")) > loud, 8000);

        // Boris's signalling socket dies: he resumes, stays in the room and keeps hearing.
        boris->setResumeDelays({std::chrono::milliseconds(50), std::chrono::milliseconds(200)});
        QSignalSpy reconnecting(boris.get(), &Room::reconnecting);
        QSignalSpy reconnected(boris.get(), &Room::reconnected);
        QSignalSpy disconnected(boris.get(), &Room::disconnected);
        auto *socket = boris->signal().findChild<QWebSocket *>();
        QVERIFY(socket);
        socket->abort();
        QTRY_COMPARE_WITH_TIMEOUT(reconnecting.count(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 1, 8000);
        QVERIFY(disconnected.isEmpty());
        QCOMPARE(boris->remoteParticipants().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(heard(*boris, QStringLiteral("anna")) > loud, 5000);
        // Anna mutes after the resume: the resumed link still carries the news.
        QSignalSpy muted(boris.get(), &Room::trackMuted);
        await(anna->localParticipant()->setMicrophoneEnabled(false));
        QTRY_VERIFY_WITH_TIMEOUT(!muted.isEmpty(), 5000);

        await(boris->disconnectFrom());
        await(anna->disconnectFrom());
    }

    // What a participant says reaches the sound server on the other side, and stops on mute.
    void soundReachesTheSoundServer()
    {
        SinkMonitor monitor;
        if (!monitor.running())
            QSKIP("no sound server with a null sink named \"nullsink\" here");
        MediaSources toSpeakers = testSources(660);
        toSpeakers.speaker = [](const std::optional<QString> &) {
            return QStringLiteral("pulsesink device=nullsink");
        };
        RtcEngine listening(toSpeakers);
        // The sound server's devices by the ids its sinks and sources take; monitors are no
        // microphones.
        const QList<Device> outputs = await(listening.devices(DeviceKind::audioOutput));
        QVERIFY(std::any_of(outputs.begin(), outputs.end(),
                            [](const Device &d) { return d.id == QLatin1String("nullsink"); }));
        const QList<Device> inputs = await(listening.devices(DeviceKind::audioInput));
        QVERIFY(std::none_of(inputs.begin(), inputs.end(), [](const Device &d) {
            return d.id == QLatin1String("nullsink.monitor");
        }));
        auto anna = join(*engineA, QStringLiteral("anna"));
        auto boris = join(listening, QStringLiteral("boris"));
        QVERIFY(monitor.loudest(300) < silent);
        await(anna->localParticipant()->publishMicrophone({}, {}));
        QTRY_VERIFY_WITH_TIMEOUT(heard(*boris, QStringLiteral("anna")) > loud, 8000);
        QVERIFY2(monitor.loudest(1500) > loud, "nothing reached the null sink");
        await(anna->localParticipant()->setMicrophoneEnabled(false));
        QTRY_VERIFY_WITH_TIMEOUT(monitor.loudest(300) < silent, 5000);
        await(boris->disconnectFrom());
        await(anna->disconnectFrom());
    }

    // The desktop's own microphone chain — sound server source, voice processing with the echo
    // canceller listening to the output's monitor — carries what the microphone hears.
    void desktopMicrophone()
    {
        SinkMonitor monitor;
        if (!monitor.running())
            QSKIP("no sound server with a null sink named \"nullsink\" here");
        MediaSources desktop = desktopSources();
        desktop.speaker = testSources(660).speaker;
        RtcEngine talking(desktop);
        auto anna = join(talking, QStringLiteral("anna"));
        auto boris = join(*engineB, QStringLiteral("boris"));
        // Echo cancellation on, as the settings start; noise suppression would rightly take the
        // suite's steady tone for noise, and gain control would ride it.
        AudioCapture capture;
        capture.noiseSuppression = false;
        capture.autoGainControl = false;
        await(anna->localParticipant()->publishMicrophone(capture, {}));
        // The suite's microphone is a steady sine: heard on the other side.
        // The sound server's source takes a moment to start; the first offer may leave without
        // it and a second one follows.
        QTRY_VERIFY_WITH_TIMEOUT(heard(*boris, QStringLiteral("anna")) > -50.0, 15000);
        await(boris->disconnectFrom());
        await(anna->disconnectFrom());
    }

    void refusedToken()
    {
        std::unique_ptr<Room> room = engineA->createRoom(RoomOptions{});
        QVERIFY(fails(room->connectTo(server->url().toString(), QStringLiteral("no-room-here"))));
        QVERIFY(!room->localParticipant());
    }
};

QTEST_MAIN(TestRtcRoom)
#include "tst_rtc_room.moc"
