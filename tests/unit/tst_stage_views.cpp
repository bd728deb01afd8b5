// The stage, its buttons and the sidebar's session panel in a window over a live session (the
// local service and the fake engine): they load without warnings, show the tiles with the fake
// engine's moving pictures, and their taps reach the session.
#include "appearance/appearance.h"
#include "appearance/theme.h"
#include "fake/fake_engine.h"
#include "mirror_fixture.h"
#include "painted_items.h"
#include "qml_test_support.h"
#include "voice/voice_controller.h"
#include "voice_view.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically, and these macros pull in their plugins. Without them
// the "import Orvell" and "import Orvell.Base" lines of the page below would not resolve at run
// time.
Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;
using namespace orvell::test;
using media::TrackKind;
using media::TrackSource;

namespace {

// The page under test. The panel takes voice and appState from the stage, not from the page, so
// both views follow one source. The aliases and the soundboards counter are what the test reads
// back from C++.
const char *const kPage = R"(
import QtQuick
import QtQuick.Window
import Orvell
import Orvell.Base

Window {
    id: page
    width: 1000
    height: 780
    visible: true
    color: Theme.sidebar
    property var voice: null
    property var appState: null
    property int soundboards: 0
    property alias stage: stage
    property alias panel: panel

    VoiceStage {
        id: stage
        width: 1000
        height: 560
        voice: page.voice
        appState: page.appState
        onSoundboardRequested: anchor => page.soundboards++
    }
    VoiceStatusPanel {
        id: panel
        y: 570
        width: 260
        voice: stage.voice
        appState: stage.appState
    }
}
)";

} // namespace

// Both tests run against one service, store, engine and controller, set up once in initTestCase().
// Each test opens its own window but has to end its session and undo any mute, or the next one
// starts from a changed controller.
class TestStageViews : public QObject {
    Q_OBJECT

    DemoService m_service;
    Theme m_theme;
    std::unique_ptr<Appearance> m_appearance;
    QTemporaryDir m_dir;
    QString m_pageFile;

    Mirror m_mirror;
    media::FakeEngine m_engine;
    // Declared after the mirror and the engine because the controller works with references and a
    // raw pointer to them. cleanupTestCase() resets it while both still exist.
    std::unique_ptr<VoiceController> m_voice;
    VoiceView m_view;

    // Sends a real mouse click through the window, so it reaches whatever lies on top at that
    // point. A failed check here returns from this helper only; the calling test goes on to its
    // next line.
    static void click(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY(item->isVisible());
        // The centre is worked out at the time of the click, so an item that has moved is still
        // hit. A 100 by 40 item at (10, 20) is clicked at (60, 40).
        const QPoint at =
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase()
    {
        // The style has to be chosen before any Qt Quick Controls type is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        useBundledTheme(m_theme);
        QVERIFY(m_service.start());
        // Has to come before the lines below, which dereference the preferences and the state of
        // the mirror.
        QVERIFY(m_mirror.open(m_service, QStringLiteral("anna")));
        m_appearance = std::make_unique<Appearance>(*m_mirror.prefs, m_theme);
        AuthImage::setClientSource([this] { return &m_mirror.state->api(); });
        // The engine names participants by user id written as text. The same text starts the tile
        // names that guildSession() looks for.
        m_engine.localIdentity = QString::number(m_mirror.state->me()->id);
        VoiceDeps deps;
        deps.engine = &m_engine;
        // Global keys are reported as unsupported and as never pressed, so the keyboard of the
        // machine cannot influence the session.
        deps.keysSupported = [] { return false; };
        deps.keyDown = [](int) { return false; };
        deps.autojoin = QString();
        deps.statsLog = QString();
        m_voice = std::make_unique<VoiceController>(
            VoiceLinks{*m_mirror.state, *m_mirror.prefs, m_mirror.state->api(),
                       m_mirror.state->realtime(), m_mirror.desktop},
            std::move(deps));
        m_view.setController(m_voice.get(), m_mirror.state.get());

        m_pageFile = m_dir.filePath(QStringLiteral("StagePage.qml"));
        // The page is written to disk because openPage() takes a file name. The local QFile closes
        // when this method returns, which flushes the text before a test loads it.
        QFile file(m_pageFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPage);
    }

    void cleanupTestCase()
    {
        // The lambda captures this object, so it is withdrawn first. The controller and the
        // appearance follow while the objects they refer to are still alive.
        AuthImage::setClientSource({});
        m_voice.reset();
        m_appearance.reset();
        Theme::setGlobal(nullptr);
    }

    // One session from before joining until after leaving. The steps build on each other: the room
    // exists only after join(), and the mute made near the end is undone in the last lines.
    void guildSession()
    {
        // Created before the page so that warnings given while it loads count as well.
        QmlWarningGuard guard;
        auto page = openPage(
            m_pageFile,
            {{QStringLiteral("voice"), QVariant::fromValue<QObject *>(&m_view)},
             {QStringLiteral("appState"), QVariant::fromValue<QObject *>(m_mirror.state.get())}});
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page->window));
        QQuickItem *root = page->window->contentItem();

        // No session: the panel takes no room.
        QQuickItem *panel = findItem(root, QStringLiteral("voiceStatusPanel"));
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());

        // Goes from the service's channel name to its id and from there to the store's channel,
        // which is copied.
        const Channel lounge =
            *m_mirror.state->channelById(m_service.channel(QStringLiteral("Голосовая")).id);
        await(m_voice->join(lounge));
        await(m_voice->toggleCamera());
        const qint64 me = m_mirror.state->me()->id;
        const qint64 boris = m_service.userId(QStringLiteral("boris"));
        media::FakeRoom &room = *m_engine.lastRoom();
        // Boris joins under his real user id, which makes his tile "<id>:screen". The test emits
        // the subscription itself once the track has been added.
        media::FakeParticipant *remote = room.addRemote(QString::number(boris));
        remote->quality = media::ConnectionQuality::excellent;
        emit room.trackSubscribed(remote, remote->add(TrackKind::video, TrackSource::screenShare));
        media::FakeParticipant *other = room.addRemote(QStringLiteral("987654321"));
        emit room.trackSubscribed(other, other->add(TrackKind::audio, TrackSource::microphone));

        const QString myCam = QString::number(me) + QStringLiteral(":cam");
        const QString borisScreen = QString::number(boris) + QStringLiteral(":screen");
        // Only the first lookup waits. When this tile has appeared, the rest of the stage is
        // expected to be there too.
        QTRY_VERIFY(findItem(root, QStringLiteral("stageTile-") + borisScreen));
        QVERIFY(findItem(root, QStringLiteral("stageTile-") + myCam));
        QVERIFY(findItem(root, QStringLiteral("stageHeader"))->isVisible());
        QVERIFY(findItem(root, QStringLiteral("toChat"))->isVisible());
        for (const char *id : {"mic", "sound", "camera", "screen", "soundboard", "leave"})
            QVERIFY2(findItem(root, QStringLiteral("control-") + QLatin1String(id)), id);
        QVERIFY(panel->isVisible());
        QTest::qWait(300); // appear animations, a few frames of the moving pictures
        saveScreenshot(page->window, QStringLiteral("stage-grid"));

        // Focus one tile, then back to the grid by tapping it again.
        QQuickItem *screenTile = findItem(root, QStringLiteral("stageTile-") + borisScreen);
        click(screenTile);
        QObject *stage = page->window->property("stage").value<QObject *>();
        QVERIFY(stage);
        QTest::qWait(300);
        saveScreenshot(page->window, QStringLiteral("stage-focus"));
        click(screenTile);

        // The soundboard is the host's: the view only asks.
        click(findItem(root, QStringLiteral("control-soundboard")));
        // The page's own handler does the counting, so 1 means that one tap sent exactly one
        // request.
        QCOMPARE(page->window->property("soundboards").toInt(), 1);

        // The screen button opens the picker; starting shares the chosen screen, and the same
        // button then stops it.
        click(findItem(root, QStringLiteral("control-screen")));
        QTRY_VERIFY(findItem(root, QStringLiteral("shareSource-screen:1")));
        click(findItem(root, QStringLiteral("shareSource-screen:1")));
        QTest::qWait(300);
        saveScreenshot(page->window, QStringLiteral("share-picker"));
        click(findItem(root, QStringLiteral("shareStart")));
        QTRY_VERIFY(m_voice->screenSharing());
        // Nothing but the source was picked in the dialog, so 1080 is the height used when the
        // user changes nothing else.
        QCOMPARE(m_engine.lastRoom()->local()->screenCapture->height, 1080);
        // The picker has to be gone before the screen button below it is tapped again.
        QTRY_VERIFY(!findItem(root, QStringLiteral("sharePicker")));
        click(findItem(root, QStringLiteral("control-screen")));
        QTRY_VERIFY(!m_voice->screenSharing());

        click(findItem(root, QStringLiteral("control-mic")));
        QTRY_VERIFY(m_voice->muted());

        click(findItem(root, QStringLiteral("toChat")));
        // Leaving the stage for the chat only hides it. The session goes on and is ended below
        // from the sidebar panel.
        QVERIFY(!m_voice->stageVisible());

        QCOMPARE(textsNotPlain(root), QStringList{});
        click(findItem(root, QStringLiteral("statusLeave")));
        QTRY_COMPARE(m_voice->phase(), VoicePhase::idle);
        QTRY_VERIFY(!panel->isVisible());
        QCOMPARE(guard.warnings(), QStringList{});
        if (m_voice->muted())
            await(m_voice->toggleMute());
    }

    // The same page over a one-to-one call, joined through the conversation that the store holds
    // for the service's id.
    void callHasNoGuildButtons()
    {
        QmlWarningGuard guard;
        auto page = openPage(
            m_pageFile,
            {{QStringLiteral("voice"), QVariant::fromValue<QObject *>(&m_view)},
             {QStringLiteral("appState"), QVariant::fromValue<QObject *>(m_mirror.state.get())}});
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page->window));
        QQuickItem *root = page->window->contentItem();
        const devserver::Channel &dm =
            m_service.conversationOf(QStringLiteral("anna"), QStringLiteral("boris"));
        const ChannelPtr conversation = m_mirror.state->dmById(dm.id);
        QVERIFY(conversation);
        await(m_voice->join(*conversation));
        // Waiting for the leave button first shows that the controls have been built, which gives
        // the missing soundboard button its meaning.
        QTRY_VERIFY(findItem(root, QStringLiteral("control-leave")));
        QVERIFY(!findItem(root, QStringLiteral("control-soundboard")));
        // Unlike the soundboard button, this one exists in a call and is merely hidden.
        QVERIFY(!findItem(root, QStringLiteral("toChat"))->isVisible());
        QTest::qWait(300); // the tile's appear animation
        saveScreenshot(page->window, QStringLiteral("stage-call"));
        await(m_voice->leave());
        QCOMPARE(guard.warnings(), QStringList{});
    }
};

// The windows need a GUI application object, which this macro creates.
QTEST_MAIN(TestStageViews)
#include "tst_stage_views.moc"
