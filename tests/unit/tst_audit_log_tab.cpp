// The audit log page on its own, over a service the test scripts: the rows and the last row,
// a failed later page and its retry, the filter menu, the empty and the error state. Any QML
// warning or text read as markup fails; each state is saved as a screenshot.
#include "api/api_exception.h"
#include "appearance/theme.h"
#include "audit_log_model.h"
#include "qml_test_support.h"

#include <QCoroTimer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <chrono>

// Static QML plugins have no other reference in this program, so without these two macros the
// linker can drop them and the page's Orvell imports fail to resolve.
Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;
using namespace std::chrono_literals;

namespace {

// The alias publishes the tab under the name that the tests ask for with page->item("tab"). The
// window is visible from the start, because the tests wait for it to be exposed before they click.
const char *const kPage = R"(import QtQuick
import QtQuick.Window
import Orvell
import Orvell.Base

Window {
    width: 760
    height: 620
    visible: true
    color: Theme.chat
    property alias tab: tab
    AuditLogTab {
        id: tab
        anchors.fill: parent
        anchors.margins: 24
    }
}
)";

// The id also sets the age and the actor's user id: entry 3 is stamped 180 seconds before now, so
// a list in rising id order runs from newest to oldest. Without an actor the field is left unset.
AuditEntry entry(qint64 id, const QString &action, const QString &target, QJsonObject details,
                 std::optional<QString> actor)
{
    AuditEntry e;
    e.id = id;
    e.action = action;
    e.targetName = target;
    e.details = std::move(details);
    if (actor)
        e.actor = User{id, actor->toLower(), *actor, 0x5865F2, std::nullopt, std::nullopt};
    e.createdAt = QDateTime::currentDateTime().addSecs(-60 * id);
    return e;
}

// A first page of 50: a few telling entries, then plain ones.
QList<AuditEntry> firstPage()
{
    // The four written entries cover markup in a reason and in an actor's name, an absent actor,
    // text too long for its row, and an action with no sentence of its own.
    QList<AuditEntry> page{
        entry(1, "member_ban", "Bob", {{"reason", "<b>спам</b> и флуд"}}, "<i>Ann</i>"),
        entry(2, "channel_update", "general", {{"slowmode", 300}}, std::nullopt),
        entry(3, "message_delete", "Bob",
              {{"channel", "general"},
               {"content", "Очень длинное сообщение, которое не помещается в две строки: " +
                               QString(40, u'я') + " " + QString(60, u'ж')}},
              "Администратор сервера с очень длинным именем, которое переносится на вторую строку"),
        entry(4, "webhook_create", "Bot", {}, "Ann"),
    };
    // Ids 5 to 50 add 46 plain entries to the four above, which makes the 50 that the tests count.
    for (qint64 id = 5; id <= 50; ++id)
        page.append(entry(id, "role_create", "Роль " + QString::number(id), {}, "Ann"));
    return page;
}

} // namespace

class TstAuditLogTab : public QObject {
    Q_OBJECT

    Theme m_theme;
    // Holds the page's file for the whole run and deletes it on destruction. Both tests load the
    // same file, written once in initTestCase.
    QTemporaryDir m_dir;
    QString m_file;

    // The service's answers in turn: a page, or an error text.
    struct Answer {
        QList<AuditEntry> page;
        QString error;
    };
    // Taken from the front, one per request. Once the list is empty, a request gets a default
    // Answer: an empty page and no error.
    QList<Answer> m_answers;
    // Grows over the whole run and is not cleared between tests, so compare the last element
    // rather than the size.
    QStringList m_asked; // action prefixes asked for

    AuditLogModel::Fetch fetch()
    {
        // The prefix is recorded and the answer taken before the wait. After it the coroutine
        // reads just its local copy, so a later change to m_answers cannot alter a request already
        // running.
        return [this](qint64, QString action,
                      std::optional<qint64>) -> QCoro::Task<QList<AuditEntry>> {
            m_asked << action;
            const Answer answer = m_answers.isEmpty() ? Answer{} : m_answers.takeFirst();
            // The wait makes the answer arrive from the event loop, after the model's call has
            // returned, as a network answer would. That is why the tests follow each load with
            // QTRY_ macros.
            co_await QCoro::sleepFor(20ms);
            if (!answer.error.isEmpty())
                throw ApiException(503, answer.error);
            co_return answer.page;
        };
    }

    static void click(QQuickWindow *window, QQuickItem *item)
    {
        // A null item fails the test here, before its width is read. QVERIFY returns from this
        // helper alone, so the calling test goes on with its next line.
        QVERIFY(item);
        // Mouse events take window coordinates, so the item's centre is mapped out of its own. The
        // item has to lie inside the visible part of the list for the click to reach it.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    static void checkClean(QQuickWindow *window, const test::QmlWarningGuard &guard)
    {
        const QStringList marked = test::textsNotPlain(window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

private slots:
    void initTestCase()
    {
        // Qt Quick Controls fixes its style when the first controls are loaded, so this has to
        // come before a page is opened.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        test::useBundledTheme(m_theme);
        m_file = m_dir.filePath(QStringLiteral("AuditPage.qml"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPage);
    }

    // m_theme is a member of this object, so the global pointer is cleared while the object still
    // exists.
    void cleanupTestCase() { Theme::setGlobal(nullptr); }

    void pagesAndFilters()
    {
        test::QmlWarningGuard guard;
        auto page = test::openPage(m_file);
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page->window));
        auto *tab = page->item("tab");
        QVERIFY(tab);
        auto *log = tab->findChild<AuditLogModel *>();
        QVERIFY(log);
        // Setting guildId below starts the load, so the fetch function and its answers must be in
        // place first.
        log->setFetch(fetch());
        // Three answers in order: 50 entries, a failure for the next page, and one entry for the
        // retry. The filter's request comes fourth, finds the list empty and so gets an empty
        // page.
        m_answers = {{firstPage(), {}}, {{}, QStringLiteral("Сервер недоступен")}};
        m_answers.append({{entry(51, "sound_create", "Boom", {}, "Ann")}, {}});
        tab->setProperty("guildId", 1);
        QTRY_COMPARE(log->count(), 50);
        QCOMPARE(log->footer(), QStringLiteral("more"));
        QTest::qWait(100);
        test::saveScreenshot(page->window, QStringLiteral("audit-log"));
        checkClean(page->window, guard);

        // The next page fails: the entries stay and the last row offers a retry.
        auto *list = qobject_cast<QQuickItem *>(test::findItem(tab, "auditList"));
        QVERIFY(list);
        // A list view creates items near its visible part, so the last row may not exist until the
        // view is scrolled to the end.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTest::qWait(50);
        click(page->window, test::findItem(tab, "auditMore"));
        QTRY_COMPARE(log->footer(), QStringLiteral("retry"));
        QCOMPARE(log->count(), 50);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTest::qWait(50);
        test::saveScreenshot(page->window, QStringLiteral("audit-log-retry"));
        click(page->window, test::findItem(tab, "auditRetry"));
        // The retry adds entry 51 to the 50 already there. A page of one entry ends the log, so
        // the last row offers nothing more.
        QTRY_COMPARE(log->count(), 51);
        QCOMPARE(log->footer(), QStringLiteral("none"));

        // "Роли" from the menu: the list starts over under "role_" and finds nothing.
        click(page->window, test::findItem(tab, "auditFilter"));
        QQuickItem *roles = nullptr;
        // The search starts at the window's content because a popup is shown in the window's
        // overlay, outside the tab. The inner parentheses turn the assignment into the condition
        // that is retried until the menu item exists.
        QTRY_VERIFY((roles = test::findItem(page->window->contentItem(), "auditFilter-Роли")));
        QTest::qWait(200); // the menu's opening
        test::saveScreenshot(page->window, QStringLiteral("audit-log-filter"));
        click(page->window, roles);
        QTRY_COMPARE(log->filterIndex(), 5);
        QTRY_COMPARE(log->emptyState(), QStringLiteral("empty"));
        QCOMPARE(m_asked.last(), QStringLiteral("role_"));
        QVERIFY(test::findItem(tab, "auditEmpty"));
        test::saveScreenshot(page->window, QStringLiteral("audit-log-empty"));
        checkClean(page->window, guard);
    }

    void aFailedFirstPage()
    {
        test::QmlWarningGuard guard;
        auto page = test::openPage(m_file);
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page->window));
        auto *tab = page->item("tab");
        auto *log = tab->findChild<AuditLogModel *>();
        log->setFetch(fetch());
        // Here the failure comes first, with no entries to keep, so the tab shows its error state
        // instead of a retry row under a list.
        m_answers = {{{}, QStringLiteral("Нет доступа к журналу")}, {firstPage(), {}}};
        tab->setProperty("guildId", 1);
        QTRY_COMPARE(log->emptyState(), QStringLiteral("error"));
        QVERIFY(test::findItem(tab, "auditError"));
        test::saveScreenshot(page->window, QStringLiteral("audit-log-error"));
        click(page->window, test::findItem(tab, "auditRetry"));
        QTRY_COMPARE(log->count(), 50);
        QVERIFY(!test::findItem(tab, "auditError"));
        checkClean(page->window, guard);
        // Closes the page while the guard is still listening, so that warnings raised during
        // teardown count too. checkClean cannot be used for this, since it needs the window.
        page.reset();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

// The tests open windows, so they need an application object with GUI support.
QTEST_MAIN(TstAuditLogTab)
#include "tst_audit_log_tab.moc"
