/*
 * Loads the application's root QML with a host that has no store, then checks the window's title,
 * size and minimum size, saves a screenshot and expects no QML warnings.
 */
#include "app_host.h"
#include "qml_test_support.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

class TestRootWindow : public QObject {
    Q_OBJECT
private slots:
    void opensWithItsSizeAndTitle()
    {
        orvell::test::QmlWarningGuard guard;
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Declared before the engine and so destroyed after it, because the QML holds a pointer to
        // it.
        orvell::AppHost host; // no store yet: the loading screen shows
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&host)}});
        engine.load(QUrl(QStringLiteral("qrc:/Orvell/root/Main.qml")));
        // A failed load leaves the list empty, and constFirst() below needs at least one element.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QCOMPARE(window->title(), QStringLiteral("Orvell"));
        QCOMPARE(window->size(), QSize(1280, 800));
        QCOMPARE(window->minimumSize(), QSize(940, 560));
        orvell::test::saveScreenshot(window, QStringLiteral("root-window"));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

QTEST_MAIN(TestRootWindow)
#include "tst_root_window.moc"
