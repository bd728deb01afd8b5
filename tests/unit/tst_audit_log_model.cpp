// The audit log's pager against a service the test answers by hand: pages of 50 and the last
// row, stale answers after a switch of filter or server (also back to the same filter), errors
// on the first and on a later page and their retries, the rows' texts, and a page that goes
// while its answer is on the way.
#include "api/api_exception.h"
#include "audit_log_model.h"

#include <QAbstractItemModelTester>
#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace orvell;

namespace {

// Its signal is what a waiting request is suspended on. Signals are public, so the service can
// emit it directly.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// One request to the service, answered when the test says.
struct Request {
    // What the model asked for, kept for the tests to check.
    qint64 guildId = 0;
    QString action;
    // Empty for a first page; otherwise the id after which the older entries are wanted.
    std::optional<qint64> before;
    // A QObject cannot be copied, so neither can a request, and the service holds requests by
    // shared pointer.
    Gate gate;
    QList<AuditEntry> page;
    // When set, it wins over the page and the request ends with an exception.
    std::optional<QString> error;
    bool answered = false;
};

// The time is 10:00 on the day of the fixture's clock, so an entry made here counts as today's.
AuditEntry entry(qint64 id, const QString &action = QStringLiteral("channel_create"))
{
    AuditEntry e;
    e.id = id;
    e.action = action;
    e.targetName = QStringLiteral("c") + QString::number(id);
    e.createdAt = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
    return e;
}

// Entries from `newest` down, `n` of them.
QList<AuditEntry> page(qint64 newest, int n, const QString &action = "channel_create")
{
    // Ids run down without gaps: page(100, 50) holds 100 to 51, and a page that follows it starts
    // at 50.
    QList<AuditEntry> entries;
    for (int i = 0; i < n; ++i)
        entries.append(entry(newest - i, action));
    return entries;
}

class Service {
public:
    // In the order asked, so an index in a test means the nth request since the fixture was built.
    // The waiting coroutine shares ownership of its request.
    QList<std::shared_ptr<Request>> requests;

    // Requests still open end here, so that no coroutine is left waiting.
    ~Service()
    {
        for (const std::shared_ptr<Request> &request : std::as_const(requests)) {
            if (!request->answered) {
                // The error has to be there before the gate opens, since the coroutine reads it as
                // soon as it resumes.
                request->error = QStringLiteral("closed");
                request->gate.opened();
            }
        }
    }

    AuditLogModel::Fetch fetch()
    {
        // A QCoro task runs at once up to its first suspension, so the request is in the list as
        // soon as the call returns. After the wait the coroutine uses just its local request and
        // no longer the captured service or the lambda itself.
        return [this](qint64 guildId, QString action,
                      std::optional<qint64> before) -> QCoro::Task<QList<AuditEntry>> {
            auto request = std::make_shared<Request>();
            request->guildId = guildId;
            request->action = action;
            request->before = before;
            requests.append(request);
            co_await qCoro(&request->gate, &Gate::opened);
            if (request->error)
                throw ApiException(503, *request->error);
            co_return request->page;
        };
    }

    // Fills in the page before opening the gate, then runs the event loop once, so that any
    // continuation queued on it is done and the test can check the model on the next line.
    void answer(int i, QList<AuditEntry> entries)
    {
        requests.at(i)->answered = true;
        requests.at(i)->page = std::move(entries);
        requests.at(i)->gate.opened();
        QCoreApplication::processEvents();
    }

    void fail(int i, const QString &message)
    {
        requests.at(i)->answered = true;
        requests.at(i)->error = message;
        requests.at(i)->gate.opened();
        QCoreApplication::processEvents();
    }
};

// A model on server 1 with the hand-answered service and a fixed clock.
struct Fixture {
    // Declared before the model, so it is destroyed after it: requests still open at the end of a
    // test are finished when the model has already gone.
    Service service;
    // Held by pointer so that a test can destroy the model while a request is on its way.
    std::unique_ptr<AuditLogModel> model = std::make_unique<AuditLogModel>();
    // Watches the model's signals and indexes during each test and reports a broken model contract
    // as a test failure.
    QAbstractItemModelTester tester{model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fixture()
    {
        // The fetch must be in place before the server is set, because setting the server sends
        // the first request. A fixture therefore starts with request 0 open.
        model->setFetch(service.fetch());
        // A fixed clock keeps "today" and "yesterday" in the stamps independent of the day the
        // test runs.
        model->setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(18, 0)); });
        model->setGuildId(1);
    }

    QList<qint64> ids() const
    {
        QList<qint64> keys;
        // The row's key is the id of its entry.
        for (const AuditRow &row : model->rows())
            keys << row.key;
        return keys;
    }
};

} // namespace

class TstAuditLogModel : public QObject {
    Q_OBJECT

private slots:
    void pagesOfFiftyOfferMore()
    {
        Fixture f;
        AuditLogModel &m = *f.model;
        QCOMPARE(f.service.requests.size(), 1);
        QCOMPARE(f.service.requests.at(0)->guildId, 1);
        QCOMPARE(f.service.requests.at(0)->action, QString());
        QCOMPARE(f.service.requests.at(0)->before, std::nullopt);
        QVERIFY(m.loading());
        // With no rows yet the spinner stands in the empty state, and the footer stays out of the
        // way; on later pages it is the other way round.
        QCOMPARE(m.emptyState(), QStringLiteral("spinner"));
        QCOMPARE(m.footer(), QStringLiteral("none"));

        // Asking again while a page is on its way does nothing.
        m.loadMore();
        // Even a load from the start is ignored while the first one is under way.
        m.load(true);
        QCOMPARE(f.service.requests.size(), 1);

        // A full page of 50 is the sign that there may be more.
        f.service.answer(0, page(100, 50));
        QCOMPARE(m.count(), 50);
        QVERIFY(!m.loading());
        QVERIFY(m.hasMore());
        QCOMPARE(m.footer(), QStringLiteral("more"));
        QCOMPARE(m.emptyState(), QStringLiteral("none"));

        // The next page goes after the last entry and is added below, nothing else moves.
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        m.loadMore();
        // The first page ended with id 51, so the next one is asked for before 51.
        QCOMPARE(f.service.requests.at(1)->before, std::optional<qint64>(51));
        QCOMPARE(m.footer(), QStringLiteral("spinner"));
        f.service.answer(1, page(50, 50));
        QCOMPARE(m.count(), 100);
        QCOMPARE(inserted.count(), 1);
        // The arguments of rowsInserted are the parent, the first and the last row, so this is one
        // insertion of rows 50 to 99.
        QCOMPARE(inserted.at(0).at(1).toInt(), 50);
        QCOMPARE(inserted.at(0).at(2).toInt(), 99);
        QCOMPARE(m.footer(), QStringLiteral("more"));

        // An empty page: nothing more to load, the last row goes.
        m.loadMore();
        QCOMPARE(f.service.requests.at(2)->before, std::optional<qint64>(1));
        // The second page was full as well, so that it was the last shows only in this empty
        // answer.
        f.service.answer(2, {});
        QCOMPARE(m.count(), 100);
        QVERIFY(!m.hasMore());
        QCOMPARE(m.footer(), QStringLiteral("none"));
        // Over both later pages the list was neither rebuilt nor shortened, so a view can keep its
        // place.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), 0);
    }

    void aShortPageIsTheLast()
    {
        Fixture f;
        // One entry short of a page is enough to know the end, without another request.
        f.service.answer(0, page(49, 49));
        QVERIFY(!f.model->hasMore());
        QCOMPARE(f.model->footer(), QStringLiteral("none"));
    }

    void anEmptyLogSaysSo()
    {
        Fixture f;
        f.service.answer(0, {});
        QCOMPARE(f.model->emptyState(), QStringLiteral("empty"));
    }

    // The first request runs under the first filter; the switches follow it at once, each
    // starting over; only the answer to the last one counts, in whatever order they come.
    void staleAnswersChangeNothing_data()
    {
        QTest::addColumn<QList<int>>("switches"); // filter indexes chosen during the load
        // Numbers of requests: 0 is the one from the fixture, and 1 onwards belong to the switches
        // in turn.
        QTest::addColumn<QList<int>>("answerOrder");
        QTest::newRow("to channels") << QList<int>{2} << QList<int>{0, 1};
        QTest::newRow("to channels, answered late") << QList<int>{2} << QList<int>{1, 0};
        // Back on the first filter, requests 0 and 2 ask for the same thing, so comparing the
        // filter alone could not tell the stale answer from the current one.
        QTest::newRow("to channels and back") << QList<int>{2, 0} << QList<int>{0, 1, 2};
        QTest::newRow("and back, the first answer last") << QList<int>{2, 0} << QList<int>{2, 1, 0};
    }
    void staleAnswersChangeNothing()
    {
        QFETCH(QList<int>, switches);
        QFETCH(QList<int>, answerOrder);
        Fixture f;
        AuditLogModel &m = *f.model;
        // Starts with the empty filter of the fixture's request; each switch then adds the filter
        // its request must carry.
        QStringList asked{QString()};
        for (int index : switches) {
            m.setFilterIndex(index);
            asked << m.filter();
        }
        QCOMPARE(f.service.requests.size(), switches.size() + 1);
        for (int i = 0; i < asked.size(); ++i) {
            QCOMPARE(f.service.requests.at(i)->action, asked.at(i));
            QCOMPARE(f.service.requests.at(i)->before, std::nullopt);
        }
        QCOMPARE(asked.at(1), QStringLiteral("channel_"));

        // Request 0 precedes the switches, so the last of them has the number of switches as its
        // index.
        const int current = static_cast<int>(switches.size());
        for (int i : answerOrder) {
            // Each answer is told apart by its ids.
            f.service.answer(i, page(1000 * (i + 1), 3));
            // Request i answers with ids from 1000 * (i + 1). In the order 1, 0 the rows become
            // 2000 to 1998, and the late answer with 1000 must leave 2000 on top.
            if (i == current) {
                QCOMPARE(f.ids(),
                         (QList<qint64>{1000 * (i + 1), 1000 * (i + 1) - 1, 1000 * (i + 1) - 2}));
                QVERIFY(!m.loading());
            } else if (!f.ids().isEmpty()) {
                QCOMPARE(f.ids().first(), 1000 * (current + 1));
            } else {
                // A stale answer that comes first must not end the loading either, as the current
                // one is still awaited.
                QVERIFY(m.loading());
            }
        }
        QCOMPARE(m.count(), 3);
        QCOMPARE(m.filterIndex(), switches.last());
    }

    void aSwitchDuringAnotherPageStartsOver()
    {
        Fixture f;
        AuditLogModel &m = *f.model;
        f.service.answer(0, page(100, 50));
        m.loadMore();
        m.setFilterIndex(6); // "Участники" while the second page is on its way
        // The old rows go at the switch itself and do not wait for the new answer.
        QCOMPARE(m.count(), 0);
        QCOMPARE(f.service.requests.at(2)->action, QStringLiteral("member_"));
        QCOMPARE(f.service.requests.at(2)->before, std::nullopt);
        // The page asked for under the old filter arrives now and must not be added to the emptied
        // list.
        f.service.answer(1, page(50, 50));
        f.service.fail(2, QStringLiteral("Сервер недоступен"));
        QCOMPARE(m.count(), 0);
        QCOMPARE(m.error(), QStringLiteral("Сервер недоступен"));

        // Choosing the same filter again is no change.
        m.setFilterIndex(6);
        QCOMPARE(f.service.requests.size(), 3);
    }

    void anotherServerStartsOver()
    {
        Fixture f;
        AuditLogModel &m = *f.model;
        m.setGuildId(2);
        QCOMPARE(f.service.requests.at(1)->guildId, 2);
        // A stale failure is dropped like a stale page: the old server's error must not show for
        // the new one.
        f.service.fail(0, QStringLiteral("Нет доступа"));
        QCOMPARE(m.error(), QString());
        f.service.answer(1, page(7, 1));
        QCOMPARE(f.ids(), QList<qint64>{7});

        // No server: nothing, and nothing asked.
        m.setGuildId(0);
        // Server 0 stands for none: the rows are cleared and the number of requests stays at two.
        QCOMPARE(m.count(), 0);
        QVERIFY(!m.loading());
        QCOMPARE(f.service.requests.size(), 2);
    }

    void aFailedFirstPageRetriesFromTheStart()
    {
        Fixture f;
        AuditLogModel &m = *f.model;
        f.service.fail(0, QStringLiteral("Сервер недоступен"));
        QVERIFY(!m.loading());
        QCOMPARE(m.error(), QStringLiteral("Сервер недоступен"));
        QCOMPARE(m.emptyState(), QStringLiteral("error"));
        QCOMPARE(m.footer(), QStringLiteral("none"));

        // With no rows loaded, a retry asks for the first page again and clears the error at once.
        m.retry();
        QCOMPARE(f.service.requests.at(1)->before, std::nullopt);
        QCOMPARE(m.error(), QString());
        QCOMPARE(m.emptyState(), QStringLiteral("spinner"));
        f.service.answer(1, page(3, 3));
        QCOMPARE(m.count(), 3);
        QCOMPARE(m.emptyState(), QStringLiteral("none"));
    }

    void aFailedLaterPageKeepsTheEntries()
    {
        Fixture f;
        AuditLogModel &m = *f.model;
        f.service.answer(0, page(100, 50));
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        m.loadMore();
        f.service.fail(1, QStringLiteral("Превышено время ожидания"));
        QCOMPARE(m.count(), 50);
        QCOMPARE(m.error(), QStringLiteral("Превышено время ожидания"));
        // With rows on screen the error is offered in the footer, and the rows stay.
        QCOMPARE(m.footer(), QStringLiteral("retry"));

        m.retry();
        // The retry asks from the same place as the failed request, so no entry is skipped or
        // repeated.
        QCOMPARE(f.service.requests.at(2)->before, std::optional<qint64>(51));
        QCOMPARE(m.footer(), QStringLiteral("spinner"));
        // Ten entries make a short page, so the list ends at 60 and the footer has nothing more to
        // offer.
        f.service.answer(2, page(50, 10));
        QCOMPARE(m.count(), 60);
        QCOMPARE(m.error(), QString());
        QCOMPARE(m.footer(), QStringLiteral("none"));
        QCOMPARE(removed.count(), 0);
    }

    void rowsReadAsTheyAreShown()
    {
        Fixture f;
        AuditLogModel &m = *f.model;
        AuditEntry known = entry(2, QStringLiteral("member_ban"));
        known.targetName = QStringLiteral("Bob");
        known.details = QJsonObject{{"reason", "спам"}};
        known.actor = User{7, "ann", "Ann", 0x123456, QStringLiteral("f0"), std::nullopt};
        // No actor is set and the target name is removed, which gives the row its fallback texts.
        AuditEntry gone = entry(1, QStringLiteral("webhook_create"));
        gone.targetName.reset();
        // Only 18 hours before the fixture's clock but on the day before, so the stamp goes by the
        // calendar date and reads "Вчера".
        gone.createdAt = QDateTime(QDate(2026, 3, 9), QTime(23, 59));
        f.service.answer(0, {known, gone});

        // Finds the role by its name, so the names are checked along with the values.
        const auto at = [&m](int row, const char *role) {
            return m.data(m.index(row), m.roleNames().key(role));
        };
        QCOMPARE(at(0, "entryId").toLongLong(), 2);
        QCOMPARE(at(0, "actorName").toString(), QStringLiteral("Ann"));
        QVERIFY(at(0, "hasActor").toBool());
        const QVariantMap actor = at(0, "actor").toMap();
        QCOMPARE(actor.value("displayName").toString(), QStringLiteral("Ann"));
        QCOMPARE(actor.value("avatarColor").toInt(), 0x123456);
        QCOMPARE(actor.value("avatarId").toString(), QStringLiteral("f0"));
        QCOMPARE(at(0, "sentence").toString(), QStringLiteral("забанил(а) Bob"));
        QCOMPARE(at(0, "extra").toString(), QStringLiteral("Причина: спам"));
        QCOMPARE(at(0, "icon").toString(), QStringLiteral("qrc:/assets/icons/gavel.svg"));
        QCOMPARE(at(0, "stamp").toString(), QStringLiteral("Сегодня в 10:00"));

        QCOMPARE(at(1, "actorName").toString(), QStringLiteral("Удалённый пользователь"));
        QVERIFY(!at(1, "hasActor").toBool());
        // Without an actor the role gives an invalid value and not an empty map.
        QVERIFY(!at(1, "actor").isValid());
        // An action with no sentence of its own is shown as its raw name.
        QCOMPARE(at(1, "sentence").toString(), QStringLiteral("webhook_create"));
        QCOMPARE(at(1, "extra").toString(), QString());
        QCOMPARE(at(1, "stamp").toString(), QStringLiteral("Вчера в 23:59"));
    }

    void aPageGoneWhileLoadingIsNoHarm()
    {
        Fixture f;
        f.model.reset();
        // The coroutine resumes after the model is destroyed, and the answer must be dropped
        // without touching it.
        f.service.answer(0, page(100, 50));
        QCOMPARE(f.service.requests.size(), 1);
    }
};

// No GUI is needed, but a QCoreApplication is, as the service runs its event loop.
QTEST_GUILESS_MAIN(TstAuditLogModel)
#include "tst_audit_log_model.moc"
