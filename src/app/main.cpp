#include "app_info.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvell"));
    QGuiApplication::setOrganizationName(QStringLiteral("Orvell"));
    QGuiApplication::setApplicationVersion(orvell::appVersion());
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    // Every control is drawn by us; the Basic style is the one that does not fight that.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Orvell/root/Main.qml")));
    return QGuiApplication::exec();
}
