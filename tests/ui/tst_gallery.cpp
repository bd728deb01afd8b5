#include "appearance/appearance.h"
#include "appearance/theme.h"
#include "kit.h"
#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "qml_test_support.h"
#include "task_runner.h"

#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;

// The shared components on one page, in the dark and the light theme and with reduced motion,
// saved as screenshots; any QML warning fails.
class TestGallery : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Prefs> m_prefs;
    Theme m_theme;
    std::unique_ptr<Appearance> m_appearance;

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        test::useBundledTheme(m_theme);
        m_prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                          PrefsStore::open(m_dir.path(), "gallery")));
        m_appearance = std::make_unique<Appearance>(*m_prefs, m_theme);
        QVERIFY(!m_theme.isLight());
        QCOMPARE(m_theme.chat().rgba(), 0xFF0B0F19u);
    }

    void cleanupTestCase()
    {
        m_appearance.reset();
        Theme::setGlobal(nullptr);
    }

    void themes_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("dark") << false << false;
        QTest::newRow("light") << true << false;
        QTest::newRow("dark-reduced-motion") << false << true;
    }
    void themes()
    {
        QFETCH(bool, light);
        QFETCH(bool, reduced);
        test::QmlWarningGuard guard;
        m_appearance->setLight(light);
        m_appearance->setReduceMotion(reduced);
        QCOMPARE(m_theme.isLight(), light);

        auto page = test::openPage(QStringLiteral(ORVELL_GALLERY_QML));
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page->window));
        QCOMPARE(page->window->color(), m_theme.chat());

        if (reduced) {
            // Shown at once: no entry animation, no pop.
            QCOMPARE(page->item("appearItem")->property("value").toDouble(), 1.0);
            QCOMPARE(page->item("popItem")->childItems().constFirst()->scale(), 1.0);
        }

        // A box with a fixed colour keeps it under the pointer, but still grows. The page may
        // still be settling (entry animations move items, and on a loaded machine the first
        // synthetic move can arrive before the window takes hover events), so the pointer
        // follows the box until it has reached its end state; only that state is checked.
        QQuickItem *fixed = page->item("fixedBox");
        QTest::mouseMove(page->window,
                         QPoint(page->window->width() - 5, page->window->height() - 5));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QPointF centre(fixed->width() / 2, fixed->height() / 2);
                         QTest::mouseMove(page->window, fixed->mapToScene(centre).toPoint());
                         return fixed->property("hovered").toBool() &&
                                fixed->property("fill").toString() == QLatin1String("fixedColor") &&
                                qFuzzyCompare(fixed->scale(), 1.02);
                     },
                     15000),
                 qPrintable(QStringLiteral("hovered %1, fill %2, scale %3")
                                .arg(fixed->property("hovered").toBool())
                                .arg(fixed->property("fill").toString())
                                .arg(fixed->scale())));

        // A dialog, then two toasts: only the newer one stays, above the dialog.
        QVariant ignored;
        QVERIFY(QMetaObject::invokeMethod(page->window, "openSampleDialog",
                                          Q_RETURN_ARG(QVariant, ignored)));
        QVariant shown;
        QVERIFY(QMetaObject::invokeMethod(page->window, "showToast", Q_RETURN_ARG(QVariant, shown),
                                          Q_ARG(QVariant, QStringLiteral("Первое"))));
        QVERIFY(QMetaObject::invokeMethod(
            page->window, "showToast", Q_RETURN_ARG(QVariant, shown),
            Q_ARG(QVariant, QStringLiteral("Не удалось отправить сообщение"))));
        QCOMPARE(shown.toString(), QStringLiteral("Не удалось отправить сообщение"));
        QTest::qWait(400);
        QString name = light ? QStringLiteral("gallery-light") : QStringLiteral("gallery-dark");
        if (reduced)
            name += QStringLiteral("-reduced-motion");
        test::saveScreenshot(page->window, name);
        const QStringList marked = test::textsNotPlain(page->window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        page.reset(); // closing the window with a dialog open must be quiet too
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
