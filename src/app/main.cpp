#include "app_host.h"
#include "app_info.h"
#include "desktop/desktop.h"
#include "detach.h"
#include "prefs/prefs.h"
#include "state/app_state.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)

namespace {

struct Session {
    std::unique_ptr<orvell::Prefs> prefs;
    std::unique_ptr<orvell::AppState> state;
};

// Everything after the window is up: preferences (the credential store may take a moment),
// then the store, which restores the session or asks to sign in.
QCoro::Task<void> startSession(Session &session, orvell::Desktop &desktop, orvell::AppHost &host)
{
    session.prefs = co_await orvell::Prefs::load();
    session.state = std::make_unique<orvell::AppState>(*session.prefs, desktop);
    host.setState(session.state.get());
    co_await session.state->start();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The preferences folder is named after these, so they come first.
    QGuiApplication::setApplicationName(QStringLiteral("Orvell"));
    QGuiApplication::setOrganizationName(QStringLiteral("Orvell"));
    QGuiApplication::setApplicationVersion(orvell::appVersion());
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    // Every control is drawn by us; the Basic style is the one that does not fight that.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    orvell::AppHost host;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("app"), &host);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Orvell/root/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    host.attach(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()));

    orvell::NullDesktop desktop;
    Session session;
    orvell::detach(startSession(session, desktop, host), "start-up");

    const int status = QGuiApplication::exec();
    host.setState(nullptr);
    session.state.reset();
    if (session.prefs)
        session.prefs->store().flush();
    return status;
}
