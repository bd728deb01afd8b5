// The REST client's limits on every transfer: deadlines while an answer begins and while its
// body flows, size caps on what is taken into memory, redirects that would carry the token to
// another origin, and uploads cancelled at any moment.
#include "api/api_client.h"
#include "api_fixture.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "records/attachment.h"
#include "records/user.h"
#include "redirect_fixture.h"
#include "task_runner.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

using namespace orvell;
using orvell::test::await;
using orvell::test::failureOf;

namespace {

const QString kNoResponse = QStringLiteral("Сервер не отвечает. Проверьте подключение.");
constexpr qint64 kLimit = 256 * 1024; // above Qt's read buffer, so a body spans several reads
constexpr int kWaitMs = 60'000;       // a transfer that ignores its deadline fails, not hangs

QCoro::Task<int> uploadOrCancel(ApiClient *api, QByteArray bytes, ProgressFn onProgress,
                                UploadCancelPtr cancel)
{
    try {
        co_await api->upload(QStringLiteral("storm.bin"), std::move(bytes),
                             QStringLiteral("message"), std::move(onProgress), std::move(cancel));
        co_return 1;
    } catch (const UploadCancelled &) {
        co_return 0;
    }
}

QCoro::Task<QList<int>> allOf(std::vector<QCoro::Task<int>> tasks)
{
    QList<int> results;
    for (auto &task : tasks)
        results << co_await std::move(task);
    co_return results;
}

} // namespace

class TestApiTransfers : public QObject {
    Q_OBJECT

    test::SignedInService m_service;
    devserver::DevServer *m_server = nullptr;

    std::unique_ptr<ApiClient> client() { return m_service.client(); }

    QString fileId() const
    {
        for (const auto &[id, file] : m_server->store().files) {
            if (file.contentType.startsWith(QLatin1String("image/")))
                return id;
        }
        return {};
    }

    // One transfer of each kind, named as the test rows name them.
    QCoro::Task<void> transfer(ApiClient *api, QString kind, QString folder)
    {
        if (kind == QLatin1String("send"))
            co_await api->send("GET", QStringLiteral("/api/guilds"));
        else if (kind == QLatin1String("upload"))
            co_await api->upload(QStringLiteral("a.txt"), "hello");
        else if (kind == QLatin1String("download"))
            co_await api->download(fileId());
        else if (kind == QLatin1String("downloadTo"))
            co_await api->downloadTo(fileId(), QDir(folder).filePath(QStringLiteral("x.bin")));
        else if (kind == QLatin1String("image"))
            co_await api->fetchImage(fileId(), 64);
        else
            qFatal("unknown transfer kind");
    }

    static devserver::FaultRule faultFor(const QString &kind)
    {
        devserver::FaultRule rule;
        rule.method = kind == QLatin1String("upload") ? "POST" : "GET";
        rule.path = QRegularExpression(kind == QLatin1String("send")     ? "^/api/guilds$"
                                       : kind == QLatin1String("upload") ? "^/api/uploads$"
                                                                         : "^/api/files/");
        return rule;
    }

private slots:
    void initTestCase()
    {
        test::KeptLog::install();
        m_service.start(this);
        m_server = m_service.server;
        QVERIFY(!m_service.token.isEmpty());
        m_server->setRecordRequests(false); // the upload storm would keep every body
        QVERIFY(ApiClient::isFileId(fileId()));
    }

    void cleanup() { m_server->clearFaults(); }

    void cleanupTestCase()
    {
        test::KeptLog::uninstall();
        const QStringList lines = test::KeptLog::since(0);
        for (const QString &line : lines) {
            QVERIFY2(!line.contains(m_service.token), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("Bearer"), Qt::CaseInsensitive),
                     qPrintable(line));
        }
    }

    // The service holds the connection open for good: the deadline is the only way out.
    void stalledTransfersEndAtTheDeadline_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("stallAfter"); // body bytes sent before the stall; -1: none
        QTest::addColumn<int>("delayMs");       // wait before the answer begins
        const int never = 3'600'000;
        QTest::newRow("answer stalls after the headers") << "send" << qint64(0) << 0;
        QTest::newRow("answer stalls midway") << "send" << qint64(1) << 0;
        QTest::newRow("upload's answer stalls midway") << "upload" << qint64(1) << 0;
        QTest::newRow("download never begins") << "download" << qint64(-1) << never;
        QTest::newRow("download stalls midway") << "download" << qint64(10) << 0;
        QTest::newRow("download to disk never begins") << "downloadTo" << qint64(-1) << never;
        QTest::newRow("download to disk stalls midway") << "downloadTo" << qint64(10) << 0;
        QTest::newRow("image never begins") << "image" << qint64(-1) << never;
        QTest::newRow("image stalls midway") << "image" << qint64(10) << 0;
    }

    void stalledTransfersEndAtTheDeadline()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, stallAfter);
        QFETCH(int, delayMs);
        devserver::FaultRule rule = faultFor(kind);
        rule.stallAfter = stallAfter;
        rule.delayMs = delayMs;
        m_server->addFault(rule);
        auto api = client();
        api->setResponseTimeout(std::chrono::milliseconds(200));
        api->setBodyIdleTimeout(std::chrono::milliseconds(200));
        QTemporaryDir folder;

        const auto failure =
            failureOf<ApiException>(transfer(api.get(), kind, folder.path()), kWaitMs);
        QVERIFY(failure);
        QCOMPARE(failure->statusCode(), 0);
        QCOMPARE(failure->message(), kNoResponse);
        QCOMPARE(failure->error(), std::nullopt);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty()); // no part file left
    }

    void oversizeAnswersAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size"); // -1: a body without a length that never ends
        QTest::addColumn<bool>("refused");
        QTest::newRow("answer over the limit") << "send" << kLimit + 1 << true;
        QTest::newRow("answer at the limit") << "send" << kLimit << false;
        QTest::newRow("answer without a length") << "send" << qint64(-1) << true;
        QTest::newRow("upload's answer without a length") << "upload" << qint64(-1) << true;
        QTest::newRow("download over the limit") << "download" << kLimit + 1 << true;
        QTest::newRow("download at the limit") << "download" << kLimit << false;
        QTest::newRow("download without a length") << "download" << qint64(-1) << true;
        QTest::newRow("image over the limit") << "image" << kLimit + 1 << true;
        QTest::newRow("image without a length") << "image" << qint64(-1) << true;
    }

    void oversizeAnswersAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        devserver::FaultRule rule = faultFor(kind);
        if (size < 0) {
            rule.endless = true;
        } else {
            rule.status = 200;
            rule.body = QByteArray(size, ' ');
        }
        m_server->addFault(rule);
        auto api = client();
        api->setBodyLimits({kLimit, kLimit, kLimit});
        const qsizetype logFrom = test::KeptLog::size();

        const auto failure = failureOf<ApiException>(transfer(api.get(), kind, QString()), kWaitMs);
        if (!refused) {
            QVERIFY(!failure);
            return;
        }
        QVERIFY(failure);
        QCOMPARE(failure->statusCode(), 0);
        // On a starved machine Qt's network thread can sit on an upload's endless answer
        // without handing over a byte; the body deadline then ends it instead (measured: about
        // one run in three with four busy loops on two cores). Either way the upload fails, and
        // nothing of the answer is kept.
        if (kind == QLatin1String("upload") &&
            failure->message() == QStringLiteral("Сервер не отвечает. Проверьте подключение."))
            QSKIP("the upload's answer was ended by the body deadline before it passed the cap");
        QCOMPARE(failure->message(), QStringLiteral("Ответ сервера слишком большой"));
        QCOMPARE(failure->error(), QStringLiteral("too_large"));
        // One line that names the limit and nothing of the request.
        const QStringList lines = test::KeptLog::since(logFrom).filter(QStringLiteral("limit"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QString::number(kLimit)), qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(QLatin1String("/api/")), qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(u'?'), qPrintable(lines.first()));
    }

    // Another port on the same host is another origin: the token must never reach it.
    void redirectsToAnotherOriginCarryNoToken_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"send", "upload", "download", "downloadTo", "image"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void redirectsToAnotherOriginCarryNoToken()
    {
        QFETCH(QString, kind);
        test::CrossOriginRedirect redirect;
        QVERIFY(redirect.redirecting.isListening() && redirect.elsewhere.isListening());
        ApiClient api;
        api.setBaseUrl(redirect.base());
        api.setToken(QStringLiteral("secret-token"));
        api.setResponseTimeout(std::chrono::milliseconds(kWaitMs / 2));
        QTemporaryDir folder;
        try {
            // A client that followed would finish only after the other origin answered.
            await(transfer(&api, kind, folder.path()), kWaitMs);
        } catch (const std::exception &) {
        }
        QVERIFY(redirect.redirects > 0);
        QVERIFY2(!redirect.sawAuthorization(), redirect.received.constData());
    }

    // Cancels land at random moments of many uploads; the network code must never touch an
    // upload's body after its task has ended (run it under AddressSanitizer).
    void cancelStorm_data()
    {
        QTest::addColumn<bool>("fromProgress");
        QTest::newRow("from the progress callback") << true;
        QTest::newRow("from a queued call") << false;
    }

    void cancelStorm()
    {
        QFETCH(bool, fromProgress);
        const quint32 seed = qEnvironmentVariableIsSet("ORVELL_TEST_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ORVELL_TEST_SEED"))
                                 : 20'240'611u;
        QRandomGenerator random(seed);
        const auto api = client();
        int uploaded = 0;
        for (int wave = 0; wave < 10; ++wave) {
            std::vector<QCoro::Task<int>> tasks;
            for (int i = 0; i < 4; ++i) {
                const auto size = random.bounded(64 * 1024, 4 * 1024 * 1024);
                auto cancel = std::make_shared<UploadCancel>();
                ProgressFn onProgress;
                if (fromProgress) {
                    onProgress = [cancel, threshold = random.generateDouble()](double done) {
                        if (done >= threshold)
                            cancel->cancel();
                    };
                } else {
                    QTimer::singleShot(random.bounded(0, 40), this, [cancel] { cancel->cancel(); });
                }
                tasks.push_back(
                    uploadOrCancel(api.get(), QByteArray(size, 'x'), onProgress, cancel));
            }
            try {
                const QList<int> results = await(allOf(std::move(tasks)), 60'000);
                uploaded += static_cast<int>(std::count(results.begin(), results.end(), 1));
            } catch (const ApiException &error) {
                QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(error.message())));
            }
        }
        qInfo() << "seed" << seed << "uploads that finished before their cancel:" << uploaded;
        // Settle the aborted connections, then the client still works.
        QTest::qWait(50);
        QCOMPARE(await(api->me()).username, QStringLiteral("anna"));
    }
};

QTEST_GUILESS_MAIN(TestApiTransfers)
#include "tst_api_transfers.moc"
