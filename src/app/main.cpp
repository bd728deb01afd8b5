#include "app_host.h"
#include "app_info.h"
#include "appearance/appearance.h"
#include "appearance/theme.h"
#include "desktop/desktop_services.h"
#include "desktop_platform.h"
#include "detach.h"
#ifdef ORVELL_MEDIA_RTC
#include "rtc/rtc_engine.h"
#else
#include "fake/fake_engine.h"
#endif
#include "global_keys_platform.h"
#include "painted_items.h"
#include "prefs/prefs.h"
#include "prefs/profile_lock.h"
#include "qt_window.h"
#include "state/app_state.h"
#include "update/updater.h"
#include "voice/voice_controller.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

namespace {

struct Session {
    std::unique_ptr<orvell::Prefs> prefs;
    std::unique_ptr<orvell::Appearance> appearance;
    std::unique_ptr<orvell::DesktopServices> desktop;
    std::unique_ptr<orvell::ApiClient> api;
    std::unique_ptr<orvell::AppState> state;
    std::unique_ptr<orvell::GlobalKeys> keys;
    std::unique_ptr<orvell::media::MediaEngine> engine;
    std::unique_ptr<orvell::VoiceController> voice;
    std::unique_ptr<orvell::update::Updater> updater;
};

// Before the installer starts: voice is left (no longer than quitting waits for it) and the tray
// icon goes, as on quitting.
QCoro::Task<void> prepareInstall(orvell::DesktopServices *desktop, orvell::VoiceController *voice)
{
    const bool left = co_await orvell::finishesWithin(voice->leave(), orvell::AppHost::kQuitWait);
    if (!left)
        qWarning("leaving voice did not finish in time; installing anyway");
    desktop->dispose();
}

// The installer did not start: the tray comes back (init puts it up again and finds the notifier
// already set up) and the window shows, so the client stays in reach.
QCoro::Task<void> recoverFromInstall(orvell::DesktopServices *desktop)
{
    co_await desktop->init();
    desktop->showWindow();
}

// Checks the connected service for a newer release from start-up on, and hands over to its
// installer once the user asks for it.
void startUpdater(Session &session, orvell::AppHost &host)
{
    orvell::update::Updater::Callbacks callbacks;
    orvell::Prefs *prefs = session.prefs.get();
    callbacks.serverBase = [prefs] {
        return prefs->serverUrl().value_or(orvell::defaultServerUrl().toString());
    };
    orvell::DesktopServices *desktop = session.desktop.get();
    orvell::VoiceController *voice = session.voice.get();
    callbacks.beforeInstall = [desktop, voice] { return prepareInstall(desktop, voice); };
    callbacks.afterFailedInstall = [desktop] { return recoverFromInstall(desktop); };
    // The installer replaces our files: what is still to be written goes to disk first, then the
    // ordinary quit sequence ends the program.
    callbacks.quit = [prefs, &host] {
        prefs->store().flush();
        orvell::detach(host.quit(), "quit for the installer");
    };
    session.updater = std::make_unique<orvell::update::Updater>(std::move(callbacks));
    host.updater()->setUpdater(session.updater.get());
    session.updater->start();
}

// Everything after the window is up: preferences (the credential store may take a moment),
// the desktop services, then the store, which restores the session or asks to sign in.
QCoro::Task<void> startSession(Session &session, QWindow *window, orvell::AppHost &host,
                               orvell::Theme &theme)
{
    session.prefs = co_await orvell::Prefs::load();
    session.appearance = std::make_unique<orvell::Appearance>(*session.prefs, theme);
    theme.watch([&session] { session.appearance->reloadTheme(); });
    session.desktop = std::make_unique<orvell::DesktopServices>(
        *session.prefs, orvell::platform::makeDesktopPorts(window));
    // The tray's "Выйти" quits exactly as the close button does without the tray.
    session.desktop->setOnQuit([&host] { return host.quit(); });
    host.setDesktop(session.desktop.get());
    co_await session.desktop->init();
    // One REST client for the store and the voice session: one token, one server address.
    session.api = std::make_unique<orvell::ApiClient>();
    orvell::AppStateDeps stateDeps;
    stateDeps.api = session.api.get();
    session.state =
        std::make_unique<orvell::AppState>(*session.prefs, *session.desktop, std::move(stateDeps));

    // The voice session comes right after the store, so that it hears every event.
    session.keys = orvell::platform::makeGlobalKeys();
    host.keys()->setKeys(session.keys.get());
#ifdef ORVELL_MEDIA_RTC
    session.engine = std::make_unique<orvell::media::rtc::RtcEngine>();
#else
    session.engine = std::make_unique<orvell::media::FakeEngine>();
#endif
    orvell::VoiceDeps voiceDeps;
    voiceDeps.engine = session.engine.get();
    orvell::GlobalKeys *keys = session.keys.get();
    voiceDeps.keysSupported = [keys] { return keys->supported(); };
    voiceDeps.keyDown = [keys](int code) { return keys->isDown(code); };
    session.voice = std::make_unique<orvell::VoiceController>(
        orvell::VoiceLinks{*session.state, *session.prefs, *session.api, session.state->realtime(),
                           *session.desktop},
        std::move(voiceDeps));
    orvell::VoiceController *voice = session.voice.get();
    host.setLeaveVoice([voice] { return voice->leave(); });
    host.setVoiceController(voice);
    QObject::connect(&host, &orvell::AppHost::appVisibleChanged, voice,
                     &orvell::VoiceController::setAppVisible);

    host.setState(session.state.get());
    startUpdater(session, host);
    co_await session.state->start();
}

} // namespace

int main(int argc, char *argv[])
{
    // Widgets, not only Qt Quick: the tray icon's menu is one.
    QApplication app(argc, argv);
    // The preferences folder is named after these, so they come first.
    QApplication::setApplicationName(QStringLiteral("Orvell"));
    QApplication::setOrganizationName(QStringLiteral("Orvell"));
    // Matches the installed launcher entry, so desktops pair the window with its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvell.Orvell"));
    QApplication::setApplicationVersion(orvell::appVersion());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    // A window hidden into the tray is not the end; the quit sequence ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every control is drawn by us; the Basic style is the one that does not fight that.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // One instance per profile, settled before anything reads or writes the profile's files:
    // a second start brings the running window forward instead.
    orvell::ProfileLock profileLock(orvell::PrefsStore::defaultDirectory(),
                                    orvell::PrefsStore::profileName());
    switch (profileLock.acquire()) {
    case orvell::ProfileLock::Outcome::Acquired:
    case orvell::ProfileLock::Outcome::Failed: // logged; starting unguarded beats not starting
        break;
    case orvell::ProfileLock::Outcome::HandedOver:
        return 0;
    case orvell::ProfileLock::Outcome::InUse:
        QMessageBox::information(nullptr, QStringLiteral("Orvell"),
                                 QStringLiteral("Профиль уже открыт в другом окне Orvell."));
        return 1;
    }

    // The look comes first: the window opens in the theme's colours.
    orvell::Theme theme;
    orvell::Theme::setGlobal(&theme);
    theme.load();
    theme.applyPalette(false);

    orvell::AppHost host;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&host)}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Orvell/root/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    host.attach(window);
    QObject::connect(&profileLock, &orvell::ProfileLock::showRequested, window, [window] {
        try {
            orvell::platform::QtWindow(window).show();
        } catch (...) {
            // The window is going away: nothing to show.
        }
    });
    QObject::connect(&host, &orvell::AppHost::quitFinished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    Session session;
    // Avatars and other stored images are fetched with the session's credentials.
    orvell::AuthImage::setClientSource([&session]() -> orvell::ApiClient * {
        return session.state ? &session.state->api() : nullptr;
    });
    orvell::detach(startSession(session, window, host, theme), "start-up");

    const int status = QApplication::exec();
    host.setState(nullptr);
    host.setDesktop(nullptr);
    host.setLeaveVoice({});
    host.keys()->setKeys(nullptr);
    host.updater()->setUpdater(nullptr);
    session.updater.reset();
    session.voice.reset();
    session.engine.reset();
    session.state.reset();
    session.api.reset();
    session.desktop.reset();
    theme.watch({});
    session.appearance.reset();
    if (session.prefs)
        session.prefs->store().flush();
    return status;
}
