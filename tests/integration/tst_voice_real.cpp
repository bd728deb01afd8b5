// Two signed-in users join the same voice channel of the local service with the real media
// engine: the service's voice token admits them to its media server, they hear each other (the
// speaking rings light up), mute reaches the other side, and leaving frees the room.

#include "media_sources.h"
#include "mirror_fixture.h"
#include "rtc/rtc_engine.h"
#include "sfu/sfu_media.h"
#include "sfu/sfu_server.h"
#include "voice/voice_controller.h"

#include <QTest>

using namespace orvell;
using namespace orvell::test;
using namespace orvell::media;

namespace {

// One signed-in user with a media engine of their own. Members are destroyed in reverse order:
// first the controller, which was given a pointer to the engine, then the engine, then the mirror.
struct Caller {
    Mirror mirror;
    rtc::RtcEngine engine;
    std::unique_ptr<VoiceController> voice;

    explicit Caller(int frequency)
        : engine(toneSources(frequency))
    {}
    // Must return true before voice or me() is used: voice stays null until the mirror is open.
    bool open(DemoService &service, const QString &user)
    {
        if (!mirror.open(service, user))
            return false;
        VoiceDeps deps;
        deps.engine = &engine;
        // Push-to-talk keys are reported as unsupported and never down, so the keyboard of the
        // machine cannot affect the call.
        deps.keysSupported = [] { return false; };
        deps.keyDown = [](int) { return false; };
        deps.statsLog = QString();
        voice = std::make_unique<VoiceController>(
            VoiceLinks{*mirror.state, *mirror.prefs, mirror.state->api(), mirror.state->realtime(),
                       mirror.desktop},
            std::move(deps));
        return true;
    }
    qint64 me() const { return mirror.state->me()->id; }
};

} // namespace

class TestVoiceReal : public QObject {
    Q_OBJECT

    DemoService m_service;
    std::unique_ptr<devserver::sfu::Media> m_media;
    std::unique_ptr<devserver::sfu::Server> m_sfu;

private slots:
    void initTestCase()
    {
        // A skip here also skips the test functions, so they can rely on the media server being
        // up.
        if (!devserver::sfu::Media::available())
            QSKIP("GStreamer's WebRTC elements are not installed");
        // Set before the verifier below reads voiceSecret(), so that it checks tokens against this
        // same secret.
        m_service.server.setVoiceSecret(QByteArrayLiteral("a test secret of some length"));
        QVERIFY(m_service.start());
        m_media = std::make_unique<devserver::sfu::Media>();
        m_sfu = std::make_unique<devserver::sfu::Server>(
            devserver::sfu::roomTokenVerifier(m_service.server.voiceApiKey(),
                                              m_service.server.voiceSecret()),
            m_media->hooks());
        // The server needs the media's hooks to be built and the media needs the finished server,
        // hence the second step.
        m_media->attach(m_sfu.get());
        QVERIFY(m_sfu->listen());
        m_service.server.setVoiceUrl(m_sfu->url().toString());
    }

    void cleanupTestCase()
    {
        // Reverse of the set-up: the server goes while the media behind its hooks still exists.
        m_sfu.reset();
        m_media.reset();
    }

    void twoUsersTalk()
    {
        Caller anna(440);
        Caller boris(660);
        QVERIFY(anna.open(m_service, QStringLiteral("anna")));
        QVERIFY(boris.open(m_service, QStringLiteral("boris")));
        const qint64 lounge = m_service.channel(QStringLiteral("Голосовая")).id;

        await(anna.voice->join(*anna.mirror.state->channelById(lounge)));
        QCOMPARE(anna.voice->phase(), VoicePhase::connected);
        await(boris.voice->join(*boris.mirror.state->channelById(lounge)));
        QCOMPARE(boris.voice->phase(), VoicePhase::connected);
        // Identities are the users' ids: each sees the other speak.
        QTRY_VERIFY_WITH_TIMEOUT(anna.voice->isSpeaking(boris.me()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(boris.voice->isSpeaking(anna.me()), 10000);
        QVERIFY(anna.voice->room()->localParticipant()->identity() == QString::number(anna.me()));

        // Muted: the other side stops hearing her, and she stops counting as speaking.
        await(anna.voice->toggleMute());
        QVERIFY(anna.voice->muted());
        // The mute has to travel through the server to the other client, so this polls for up to
        // ten seconds instead of checking once.
        QTRY_VERIFY_WITH_TIMEOUT(!boris.voice->isSpeaking(anna.me()), 10000);
        // Anna is the only other participant; with an empty list value(0) gives null, which the
        // next check catches.
        Participant *seen = boris.voice->room()->remoteParticipants().value(0);
        QVERIFY(seen);
        bool micMuted = false;
        // Stays false when no microphone publication is listed, so a track that vanished does not
        // pass for a muted one.
        for (Publication *publication : seen->publications())
            micMuted |= publication->source() == TrackSource::microphone && publication->muted();
        QVERIFY(micMuted);

        await(anna.voice->leave());
        QCOMPARE(anna.voice->phase(), VoicePhase::idle);
        // Checked from the side that stays, which must learn from the server that she has gone.
        QTRY_VERIFY_WITH_TIMEOUT(boris.voice->room()->remoteParticipants().isEmpty(), 10000);
        await(boris.voice->leave());
    }
};

QTEST_MAIN(TestVoiceReal)
#include "tst_voice_real.moc"
