// The stage's tile model over a live session (the local service and the fake media engine):
// rows follow the controller's tiles, labels and mute marks follow the store, the layout follows
// the area and the focus, and the receive qualities reach the controller once per change.
#include "fake/fake_engine.h"
#include "mirror_fixture.h"
#include "share_picker_model.h"
#include "stage_model.h"
#include "voice/voice_controller.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>

using namespace orvell;
using namespace orvell::test;
using media::FakeEngine;
using media::TrackKind;
using media::TrackSource;
using media::VideoQuality;

namespace {

struct Session {
    Mirror mirror;
    FakeEngine engine;
    std::unique_ptr<VoiceController> voice;
    VoiceView view;
    StageModel model;

    bool open(DemoService &service)
    {
        if (!mirror.open(service, QStringLiteral("anna")))
            return false;
        engine.localIdentity = QString::number(mirror.state->me()->id);
        VoiceDeps deps;
        deps.engine = &engine;
        deps.keysSupported = [] { return false; };
        deps.keyDown = [](int) { return false; };
        deps.autojoin = QString();
        deps.statsLog = QString();
        voice = std::make_unique<VoiceController>(
            VoiceLinks{*mirror.state, *mirror.prefs, mirror.state->api(), mirror.state->realtime(),
                       mirror.desktop},
            std::move(deps));
        view.setController(voice.get(), mirror.state.get());
        model.setVoice(&view);
        model.setAppState(mirror.state.get());
        return true;
    }

    media::FakeRoom &room() { return *engine.lastRoom(); }

    // A remote participant with a camera and, when asked, a screen share, announced the way
    // the engine announces subscribed tracks.
    media::FakeParticipant *addRemote(qint64 userId, bool screen)
    {
        media::FakeParticipant *remote = room().addRemote(QString::number(userId));
        remote->quality = media::ConnectionQuality::excellent;
        media::FakePublication *cam = remote->add(TrackKind::video, TrackSource::camera);
        emit room().trackSubscribed(remote, cam);
        if (screen) {
            media::FakePublication *share = remote->add(TrackKind::video, TrackSource::screenShare);
            emit room().trackSubscribed(remote, share);
        }
        return remote;
    }

    QStringList keys() const
    {
        QStringList list;
        for (const StageRow &row : model.rows())
            list << row.tileKey;
        return list;
    }
    const StageRow &row(const QString &key) const
    {
        for (const StageRow &row : model.rows()) {
            if (row.tileKey == key)
                return row;
        }
        qFatal("no row %s", qPrintable(key));
    }
};

} // namespace

class TestStageModel : public QObject {
    Q_OBJECT

    DemoService m_service;

    std::unique_ptr<Session> joined()
    {
        auto s = std::make_unique<Session>();
        if (!s->open(m_service))
            return nullptr;
        const Channel lounge =
            *s->mirror.state->channelById(m_service.channel(QStringLiteral("Голосовая")).id);
        await(s->voice->join(lounge));
        return s;
    }

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    void rowsFollowTheSession()
    {
        auto s = joined();
        QVERIFY(s);
        QAbstractItemModelTester tester(&s->model);
        const qint64 me = s->mirror.state->me()->id;
        const qint64 boris = m_service.userId(QStringLiteral("boris"));
        const QString myCam = QString::number(me) + QStringLiteral(":cam");
        const QString borisCam = QString::number(boris) + QStringLiteral(":cam");
        const QString borisScreen = QString::number(boris) + QStringLiteral(":screen");

        QCOMPARE(s->keys(), QStringList{myCam});
        QVERIFY(s->row(myCam).local);
        QVERIFY(!s->row(myCam).hasVideo);
        QCOMPARE(s->row(myCam).label, QStringLiteral("Анна Смирнова"));

        // One user sharing with the camera on: the screen tile before every camera tile.
        QSignalSpy inserted(&s->model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&s->model, &QAbstractItemModel::modelReset);
        s->addRemote(boris, true);
        QCOMPARE(s->keys(), (QStringList{borisScreen, myCam, borisCam}));
        QVERIFY(!inserted.isEmpty());
        QCOMPARE(reset.count(), 0); // patched, so the own tile keeps its delegate
        QCOMPARE(s->row(borisScreen).label, QStringLiteral("Экран: Борис Петров"));
        QVERIFY(s->row(borisScreen).screen);
        QVERIFY(s->row(borisScreen).hasVideo);
        QCOMPARE(s->row(borisCam).quality, QStringLiteral("excellent"));
        QVERIFY(!s->row(borisCam).local);

        // A user the store does not know.
        s->addRemote(987654321, false);
        QCOMPARE(s->row(QStringLiteral("987654321:cam")).label, QStringLiteral("…"));

        // Speaking marks camera tiles only.
        emit s->room().activeSpeakersChanged({QString::number(boris)});
        QVERIFY(s->row(borisCam).speaking);
        QVERIFY(!s->row(borisScreen).speaking);

        // Leaving empties the stage.
        await(s->voice->leave());
        QVERIFY(s->model.rows().isEmpty());
        QVERIFY(!s->model.active());
    }

    void mutedMarkFollowsVoiceStates()
    {
        auto s = joined();
        QVERIFY(s);
        const qint64 me = s->mirror.state->me()->id;
        const QString myCam = QString::number(me) + QStringLiteral(":cam");
        QVERIFY(!s->row(myCam).muted);
        // The service hears the mute and reports it back in the guild's voice states.
        await(s->voice->toggleMute());
        QVERIFY(QTest::qWaitFor([&] { return s->row(myCam).muted; }));
    }

    void qualitiesArePushedOnlyWhenTheyChange()
    {
        auto s = joined();
        QVERIFY(s);
        const qint64 boris = m_service.userId(QStringLiteral("boris"));
        const QString borisCam = QString::number(boris) + QStringLiteral(":cam");
        const QString borisScreen = QString::number(boris) + QStringLiteral(":screen");
        const QString myCam = QString::number(s->mirror.state->me()->id) + QStringLiteral(":cam");
        media::FakeParticipant *remote = s->addRemote(boris, true);
        auto *cam = static_cast<media::FakePublication *>(remote->publications().at(0));
        auto *share = static_cast<media::FakePublication *>(remote->publications().at(1));

        // Nothing while the area has no size yet.
        QTest::qWait(20);
        QCOMPARE(s->model.pushes(), 0);

        s->model.setWidth(1000);
        s->model.setHeight(600);
        QTRY_COMPARE(s->model.pushes(), 1);
        // Three tiles, two columns: 279 high, medium on a ratio of 1; the publications hear it.
        QCOMPARE(s->row(borisCam).height, 279.0);
        QCOMPARE(s->model.pushedQualities().value(borisCam), VideoQuality::medium);
        QCOMPARE(cam->quality, std::optional(VideoQuality::medium));
        QCOMPARE(share->quality, std::optional(VideoQuality::medium));

        // A resize that keeps every quality, and a change of the speaking set: nothing new.
        s->model.setWidth(990);
        emit s->room().activeSpeakersChanged({QString::number(boris)});
        QTest::qWait(20);
        QCOMPARE(s->model.pushes(), 1);

        // A sharper screen does change them.
        s->model.setDevicePixelRatio(2);
        QTRY_COMPARE(s->model.pushes(), 2);
        QCOMPARE(s->model.pushedQualities().value(borisCam), VideoQuality::high);

        // Focus: the focused tile high, the others low, and the others move to the strip.
        s->model.tap(borisScreen);
        QVERIFY(s->model.focusMode());
        QTRY_COMPARE(s->model.pushes(), 3);
        QCOMPARE(s->model.pushedQualities().value(borisScreen), VideoQuality::high);
        QCOMPARE(s->model.pushedQualities().value(borisCam), VideoQuality::low);
        QCOMPARE(s->model.pushedQualities().value(myCam), VideoQuality::low);
        QCOMPARE(share->quality, std::optional(VideoQuality::high));
        QVERIFY(s->row(borisScreen).big);
        QVERIFY(s->row(myCam).inStrip);
        QCOMPARE(s->row(myCam).width, 190.0);
        QCOMPARE(s->row(borisCam).x, 198.0);

        // The focused tile leaves: back to the grid, the key kept for its return.
        remote->remove(share);
        emit s->room().trackUnsubscribed(remote);
        QVERIFY(!s->model.focusMode());
        QCOMPARE(s->model.focusedKey(), borisScreen);
        QVERIFY(!s->row(borisCam).inStrip);
        emit s->room().trackSubscribed(remote,
                                       remote->add(TrackKind::video, TrackSource::screenShare));
        QVERIFY(s->model.focusMode());
        QVERIFY(s->row(borisScreen).big);

        // A new session starts with no qualities at the controller: the stage's go again.
        s->model.setFocusedKey(QString());
        s->model.setDevicePixelRatio(1);
        const Channel lounge = *s->voice->channel();
        await(s->voice->leave());
        await(s->voice->join(lounge));
        media::FakeParticipant *back = s->addRemote(boris, true);
        QTRY_COMPARE(static_cast<media::FakePublication *>(back->publications().first())->quality,
                     std::optional(VideoQuality::medium));
        s->model.setFocusedKey(borisCam);
        QVERIFY(s->model.focusMode());

        // Tapping the big tile clears the focus; tapping a strip tile moves it.
        s->model.tap(myCam);
        QCOMPARE(s->model.focusedKey(), myCam);
        s->model.tap(myCam);
        QVERIFY(s->model.focusedKey().isEmpty());
        QVERIFY(!s->model.focusMode());
    }

    void sessionTextsAndPlace()
    {
        auto s = joined();
        QVERIFY(s);
        VoiceSession session;
        session.setVoice(&s->view);
        session.setAppState(s->mirror.state.get());
        QVERIFY(session.connected());
        QVERIFY(session.guildChannel());
        QCOMPARE(session.statusText(), QStringLiteral("Голос подключён"));
        QCOMPARE(session.statusColor(), QStringLiteral("green"));
        QCOMPARE(session.placeText(), QStringLiteral("Голосовая / Орвелл Клуб"));
        QCOMPARE(session.title(), QStringLiteral("Голосовая"));
        QCOMPARE(session.controls().size(), 6);

        // The place's lines bring the guild and its stage back.
        s->voice->showStage(false);
        s->mirror.state->selectHome();
        session.openPlace();
        QCOMPARE(s->mirror.state->selectedGuild()->id, s->voice->channel()->guildId);
        QVERIFY(s->voice->stageVisible());

        // Speaking alone does not count as a change of what the session shows.
        QSignalSpy changed(&session, &VoiceSession::changed);
        emit s->room().activeSpeakersChanged({s->engine.localIdentity});
        QCOMPARE(changed.count(), 0);
        await(s->voice->toggleCamera());
        QVERIFY(changed.count() > 0);
        QVERIFY(session.cameraOn());

        // A call: its title, no soundboard, and the lines open the conversation.
        const ChannelPtr dm = s->mirror.state->dmById(
            m_service.conversationOf(QStringLiteral("anna"), QStringLiteral("boris")).id);
        QVERIFY(dm);
        await(s->voice->join(*dm));
        QVERIFY(session.call());
        QVERIFY(!session.guildChannel());
        QCOMPARE(session.placeText(), QStringLiteral("Звонок: Борис Петров"));
        QCOMPARE(session.controls().size(), 5);
        s->mirror.state->selectHome();
        session.openPlace();
        QTRY_VERIFY(s->mirror.state->selectedChannel() &&
                    s->mirror.state->selectedChannel()->id == dm->id);

        await(s->voice->leave());
        QVERIFY(!session.active());
        QCOMPARE(session.statusText(), QString());
    }

    void videoFollowsTheTrack()
    {
        auto s = joined();
        QVERIFY(s);
        const qint64 boris = m_service.userId(QStringLiteral("boris"));
        const QString borisCam = QString::number(boris) + QStringLiteral(":cam");
        media::FakeParticipant *remote = s->addRemote(boris, false);
        auto *cam = static_cast<media::FakePublication *>(remote->publications().first());
        auto track = std::static_pointer_cast<media::FakeVideoTrack>(cam->track);

        QVideoSink sink;
        s->model.attachVideo(borisCam, &sink);
        QCOMPARE(track->sinks(), 1);
        QTRY_VERIFY(sink.videoFrame().isValid());
        // The picture moves while a view draws it.
        QTRY_VERIFY(track->frames() > 3);

        // A new track for the same tile takes the sink over.
        remote->remove(cam);
        media::FakePublication *again = remote->add(TrackKind::video, TrackSource::camera);
        emit s->room().trackSubscribed(remote, again);
        QCOMPARE(track->sinks(), 0);
        auto next = std::static_pointer_cast<media::FakeVideoTrack>(again->track);
        QCOMPARE(next->sinks(), 1);

        s->model.detachVideo(&sink);
        QCOMPARE(next->sinks(), 0);
    }

    // The share picker: loading clears the list, nameless sources are dropped, the first one is
    // chosen, a slower earlier load never lands over a later one, failures and empty lists show
    // their texts, thumbnails patch their row, and starting shares at the source's own size.
    void sharePicker()
    {
        auto s = joined();
        QVERIFY(s);
        media::FakeDesktopCapture &capture = s->engine.capture;
        capture.screens.append({QStringLiteral("screen:9"), QStringLiteral("  "), {}, {}});
        s->mirror.prefs->setShareQuality(QStringLiteral("qhd60"));

        SharePickerModel picker;
        QAbstractItemModelTester tester(&picker);
        capture.listing.mode = media::FakeStep::Mode::hold;
        picker.setVoice(&s->view);
        QVERIFY(picker.loading());
        QVERIFY(!picker.canStart());
        QVERIFY(!picker.empty());

        // Windows chosen while the screens are still loading: only the windows arrive.
        picker.setKind(1);
        QCOMPARE(capture.listing.held(), 2);
        capture.listing.release();
        QTRY_VERIFY(!picker.loading());
        QCOMPARE(capture.asked, QSize(320, 180));
        const auto ids = [&] {
            QStringList list;
            for (const ShareSourceRow &row : picker.rows())
                list << row.sourceId + (row.selected ? "*" : "") + (row.hasThumbnail ? "" : "-");
            return list;
        };
        QCOMPARE(ids(), (QStringList{"window:11*", "window:12-"}));
        QCOMPARE(picker.selectedId(), "window:11");
        QVERIFY(picker.canStart());

        capture.listing.mode = media::FakeStep::Mode::pass;
        picker.setKind(0);
        QTRY_COMPARE(ids(), (QStringList{"screen:0*", "screen:1"}));
        picker.select(QStringLiteral("screen:1"));
        picker.select(QStringLiteral("nowhere"));
        QCOMPARE(ids(), (QStringList{"screen:0", "screen:1*"}));

        // A repainted window patches its row in place.
        QSignalSpy reset(&picker, &QAbstractItemModel::modelReset);
        QSignalSpy patched(&picker, &QAbstractItemModel::dataChanged);
        const QImage before = picker.rows().at(1).thumbnail;
        capture.touch(QStringLiteral("screen:1"));
        QCOMPARE(patched.size(), 1);
        QCOMPARE(reset.size(), 0);
        QVERIFY(picker.rows().at(1).thumbnail != before);

        // The stored preset is chosen; the fast-display one is not offered here.
        QCOMPARE(picker.quality(), "qhd60");
        QCOMPARE(picker.qualityModel()->rowCount(), 4);
        QCOMPARE(picker.qualityModel()->index(0, 0).data(Qt::UserRole + 2).toString(),
                 QStringLiteral("Текст и код · 1080p · 15 к/с"));
        picker.chooseQuality(QStringLiteral("hd120"));
        QCOMPARE(picker.quality(), "qhd60");
        picker.chooseQuality(QStringLiteral("hd60"));
        QCOMPARE(picker.quality(), "hd60");
        QCOMPARE(QStringLiteral("Режим 120 к/с появится, когда система обнаружит дисплей с "
                                "частотой от 120 Гц."),
                 picker.hint());

        // Double tap on the first screen: shared at its own size with the chosen preset.
        QVERIFY(picker.start(QStringLiteral("screen:0")));
        QTRY_VERIFY(s->voice->screenSharing());
        media::FakeLocalParticipant *local = s->room().local();
        QCOMPARE(local->screenCapture->width, 2560);
        QCOMPARE(local->screenCapture->height, 1440);
        QCOMPARE(local->screenCapture->fps, 60);
        QCOMPARE(s->mirror.prefs->shareQuality(), QStringLiteral("hd60"));

        capture.listing.mode = media::FakeStep::Mode::fail;
        picker.reload();
        QTRY_COMPARE(picker.errorText(), QStringLiteral("Не удалось получить список: сбой"));
        QVERIFY(!picker.canStart());
        QVERIFY(!picker.start());

        capture.listing.mode = media::FakeStep::Mode::pass;
        capture.windows.clear();
        picker.setKind(1);
        QTRY_VERIFY(picker.empty());
        QCOMPARE(picker.errorText(), QString());
    }
};

QTEST_MAIN(TestStageModel)
#include "tst_stage_model.moc"
