/*
 * Exercises the REST client where things go wrong and where files move: timeouts, refused
 * connections, odd answers, redirects, cancelled uploads and broken downloads. One local service
 * is started and signed in for the whole run; fault rules added to it decide how it answers a
 * path, and they are dropped after each test. The tests get clients from a helper, so a timeout or
 * token changed for one case stays with it. Log lines are collected from before the sign-in and
 * searched for secrets at the very end.
 */
#include "api/api_client.h"
#include "api_fixture.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "records/attachment.h"
#include "records/user.h"
#include "task_runner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace orvell;
using orvell::test::await;
using orvell::test::failureOf;

namespace {

// Names the password of the sign-in, so that the search of the log at the end looks for the one
// really used.
const QString kPassword = test::kApiPassword;

// A device of any size that reads as zeros, so a huge upload needs no memory.
class ZeroDevice : public QIODevice {
public:
    // Opens itself, so it can be handed to an upload as it is, positioned at the start.
    explicit ZeroDevice(qint64 size)
        : m_size(size)
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_size; }
    // The position matters here: for a sequential device QIODevice reports pos() as 0, and
    // readData would never see the end.
    bool isSequential() const override { return false; }

protected:
    // Hands out what is left, at most maxSize. With a size of 10 and a position of 8, a request
    // for 4 bytes gets 2. At the end it gets 0, and a position beyond the end, which makes the
    // count negative, is also turned into 0.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_size - pos());
        std::fill_n(data, std::max<qint64>(count, 0), '\0');
        return std::max<qint64>(count, 0);
    }
    // Needed because the base class declares it pure virtual. The device is opened for reading, so
    // write() fails before it gets here.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
};

} // namespace

// The REST client against the local service over loopback: every failure it can report, and
// file transfers with progress, cancellation and atomic replacement.
class TestApiClient : public QObject {
    Q_OBJECT

    test::SignedInService m_service;
    // Borrowed from m_service and null until initTestCase has run; the helpers below use it
    // without a check.
    devserver::DevServer *m_server = nullptr;

    std::unique_ptr<ApiClient> client() { return m_service.client(); }

    // Counts over everything recorded so far, and these tests do not clear the record. Callers
    // therefore take the count before and after and compare the two.
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.rawPath == path;
        return count;
    }

    // A demo picture: large enough that a cut-off body is really cut off.
    QString anyFileId() const
    {
        const auto &files = m_server->store().files;
        // Returns the id, the key of the map entry with the most bytes. The store must hold at
        // least one file, as the result is dereferenced unchecked.
        return std::max_element(files.begin(), files.end(),
                                [](const auto &a, const auto &b) {
                                    return a.second.bytes.size() < b.second.bytes.size();
                                })
            ->first;
    }

private slots:
    void initTestCase()
    {
        // Must come before the sign-in, so that the lines logged while the password and the new
        // token are in use are collected too.
        test::KeptLog::install();
        const User user = m_service.start(this);
        m_server = m_service.server;
        QCOMPARE(user.username, QStringLiteral("anna"));
    }

    // Runs after each test and each data row. A rule left behind, such as one that cuts off
    // downloads, would otherwise answer the requests of the next test.
    void cleanup() { m_server->clearFaults(); }

    void cleanupTestCase()
    {
        test::KeptLog::uninstall();
        // Nothing the client logged may carry the session, the socket address or a password.
        const QStringList lines = test::KeptLog::since(0);
        for (const QString &line : lines) {
            QVERIFY2(!line.contains(m_service.token), qPrintable(line));
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
            // Catches an authorization header with any token, including the made-up ones that some
            // tests set and the first check does not know.
            QVERIFY2(!line.contains(QLatin1String("Bearer"), Qt::CaseInsensitive),
                     qPrintable(line));
        }
    }

    // Each row prepares a fault or a client setting, makes one call and compares the status, the
    // text for the user and the service's error code.
    void failures()
    {
        using devserver::FaultRule;
        // Fills in what the request must match. How it is answered keeps the rule's defaults until
        // a row changes it.
        const auto rule = [](const char *method, const char *path) {
            FaultRule r;
            r.method = method;
            r.path = QRegularExpression(QString::fromLatin1(path));
            return r;
        };

        // Listening without a port number lets the system pick a free one. Once closed again, the
        // port has no listener, and connecting to it is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closed.serverPort();
        closed.close();

        // Status 0 stands for a failure without a usable HTTP answer. The error code is optional,
        // and "none" is a different result from an empty one.
        struct Row {
            const char *name;
            std::function<void(ApiClient &)> arrange;
            std::function<QCoro::Task<void>(ApiClient &)> act;
            int status;
            QString message;
            std::optional<QString> error;
        };
        const auto me = [](ApiClient &api) -> QCoro::Task<void> { co_await api.me(); };
        const auto upload = [](ApiClient &api) -> QCoro::Task<void> {
            co_await api.upload("a.txt", "hello", "message");
        };
        const QString slowText = QStringLiteral("Медленный режим: подождите 1 мин 5 с");
        const std::vector<Row> rows{
            {"no response in time",
             [&](ApiClient &api) {
                 FaultRule r = rule("GET", "^/api/me$");
                 // Ten times the client's timeout of 150 ms below, so the client gives up long
                 // before the answer is due.
                 r.delayMs = 1500;
                 m_server->addFault(r);
                 api.setResponseTimeout(std::chrono::milliseconds(150));
             },
             me, 0, "Сервер не отвечает. Проверьте подключение.", std::nullopt},
            {"connection refused",
             [&](ApiClient &api) {
                 api.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
             },
             me, 0, "Нет соединения с сервером", std::nullopt},
            {"TLS to a plain port",
             [&](ApiClient &api) {
                 // The port is right but the scheme is not: the service speaks plain HTTP there,
                 // so the TLS handshake fails.
                 api.setBaseUrl(
                     QStringLiteral("https://127.0.0.1:%1").arg(m_server->baseUrl().port()));
             },
             me, 0, "Ошибка защищённого соединения", std::nullopt},
            {"refusal with a message and code",
             [&](ApiClient &) {
                 FaultRule r = rule("GET", "^/api/me$");
                 r.status = 429;
                 // A text sent by the service is shown unchanged, and the code travels beside it
                 // for the program to act on.
                 r.body = QJsonDocument(QJsonObject{{"message", slowText}, {"error", "slowmode"}})
                              .toJson();
                 m_server->addFault(r);
             },
             me, 429, slowText, QStringLiteral("slowmode")},
            {"HTML error page",
             [&](ApiClient &) {
                 FaultRule r = rule("GET", "^/api/me$");
                 r.status = 500;
                 // Not JSON, so there is no text to take from it and the message is built from the
                 // status: 500 gives "Ошибка сервера (500)".
                 r.body = "<html><body>Internal error</body></html>";
                 r.contentType = "text/html";
                 m_server->addFault(r);
             },
             me, 500, "Ошибка сервера (500)", std::nullopt},
            {"code without a message",
             [&](ApiClient &) {
                 FaultRule r = rule("GET", "^/api/me$");
                 r.status = 403;
                 // The two fields are judged separately: the number is no usable message and gives
                 // way to the general text, while the code is still reported.
                 r.body = R"({"error":"nope","message":42})";
                 m_server->addFault(r);
             },
             me, 403, "Ошибка сервера (403)", QStringLiteral("nope")},
            {"expired session", [&](ApiClient &api) { api.setToken(QStringLiteral("expired")); },
             me, 401, "Сессия недействительна. Войдите снова.", std::nullopt},
            {"message attachment over 500 MiB",
             {},
             [](ApiClient &api) -> QCoro::Task<void> {
                 // One byte over the limit, the smallest size that must be refused.
                 auto huge = std::make_shared<ZeroDevice>(ApiClient::kMaxMessageUpload + 1);
                 co_await api.uploadStream("big.bin", huge, huge->size());
             },
             413,
             "Файл больше 500 МБ",
             QStringLiteral("too_large")},
            {"upload not answered in time",
             [&](ApiClient &api) {
                 FaultRule r = rule("POST", "^/api/uploads$");
                 r.delayMs = 1500;
                 m_server->addFault(r);
                 api.setUploadTimeout(std::chrono::milliseconds(150));
             },
             upload, 0, "Загрузка не завершилась вовремя", std::nullopt},
            {"upload refused without a text",
             [&](ApiClient &) {
                 FaultRule r = rule("POST", "^/api/uploads$");
                 r.status = 400;
                 m_server->addFault(r);
             },
             upload, 400, "Не удалось загрузить файл", std::nullopt},
            {"download not found",
             {},
             [](ApiClient &api) -> QCoro::Task<void> {
                 co_await api.download(QStringLiteral("00000000000000000000000000000000"));
             },
             404,
             "Не удалось скачать файл",
             std::nullopt},
            {"download broken off",
             [&](ApiClient &) {
                 FaultRule r = rule("GET", "^/api/files/");
                 r.truncateAfter = 10;
                 r.times = -1; // Qt quietly retries a GET cut off on a reused connection
                 m_server->addFault(r);
             },
             [this](ApiClient &api) -> QCoro::Task<void> {
                 // Lives in the coroutine's frame, so the directory exists until the download has
                 // ended and is removed afterwards.
                 QTemporaryDir dir;
                 co_await api.downloadTo(anyFileId(), dir.filePath("x.png"));
             },
             0, "Загрузка файла прервалась", std::nullopt},
        };

        const int uploadsBefore = requestsTo("/api/uploads");
        for (const Row &row : rows) {
            // The cleanup slot runs after the whole test, not between rows, so the rules of the
            // previous row are removed here.
            m_server->clearFaults();
            auto api = client();
            // Rows that need no preparation leave this empty, and calling an empty std::function
            // would throw.
            if (row.arrange)
                row.arrange(*api);
            const auto failure = failureOf<ApiException>(row.act(*api));
            QVERIFY2(failure, row.name);
            QVERIFY2(failure->statusCode() == row.status,
                     qPrintable(
                         QStringLiteral("%1: status %2").arg(row.name).arg(failure->statusCode())));
            QVERIFY2(failure->message() == row.message,
                     qPrintable(QStringLiteral("%1: %2").arg(row.name, failure->message())));
            QVERIFY2(failure->error() == row.error, row.name);
        }
        // Two uploads reached the service; the oversized one was refused before sending.
        QCOMPARE(requestsTo("/api/uploads") - uploadsBefore, 2);
    }

    void answersWithoutJson_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("204 empty") << 204 << QByteArray();
        QTest::newRow("200 not JSON") << 200 << QByteArray("not json at all");
    }

    // A successful answer without readable JSON is not an error: send() gives an undefined value,
    // whether the body is empty or plain text.
    void answersWithoutJson()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        devserver::FaultRule r;
        r.path = QRegularExpression("^/api/dms$");
        r.status = status;
        r.body = body;
        m_server->addFault(r);
        const QJsonValue answer = await(client()->send("GET", "/api/dms"));
        QVERIFY(answer.isUndefined());
    }

    // Two listeners on different ports are two origins. The first answers with a redirect to the
    // second, which must not even see a connection.
    void redirectsStayOnTheOrigin()
    {
        QTcpServer elsewhere;
        QVERIFY(elsewhere.listen(QHostAddress::LocalHost));
        QTcpServer redirecting;
        QVERIFY(redirecting.listen(QHostAddress::LocalHost));
        connect(&redirecting, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = redirecting.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &elsewhere] {
                socket->readAll();
                socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" +
                              QByteArray::number(elsewhere.serverPort()) +
                              "/api/me\r\nContent-Length: 0\r\n\r\n");
            });
        });
        ApiClient api;
        api.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(redirecting.serverPort()));
        api.setToken(QStringLiteral("secret-token"));
        // Refused rather than followed: the token must not travel to another origin.
        const auto failure = failureOf<ApiException>(api.send("GET", "/api/me"));
        QVERIFY(failure);
        // Not 302: the refused redirect is reported like a failure without an answer.
        QCOMPARE(failure->statusCode(), 0);
        // Gives a connection that should not exist the time to arrive. Nothing accepts connections
        // on the second listener, so one would still be pending when checked.
        QTest::qWait(50);
        QVERIFY(!elsewhere.hasPendingConnections());
    }

    void uploadReportsProgressAndAnswersTheFile()
    {
        QList<double> progress;
        const QByteArray bytes(3 * 1024 * 1024, 'x');
        const Attachment file = await(client()->upload("notes.txt", bytes, "message",
                                                       [&progress](double p) { progress << p; }));
        QVERIFY(ApiClient::isFileId(file.id));
        QCOMPARE(file.size, bytes.size());
        QCOMPARE(file.filename, QStringLiteral("notes.txt"));
        QVERIFY(!progress.isEmpty());
        // Progress may repeat a value but must not go back, and it stays between 0 and 1.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QVERIFY(progress.first() >= 0.0 && progress.last() <= 1.0);
        // Fetches the file again by the id just received, which shows that the content arrived
        // whole.
        QCOMPARE(await(client()->download(file.id)), bytes);
    }

    void cancelling_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("before the start") << qint64(1024) << true;
        QTest::newRow("during the transfer") << qint64(16 * 1024 * 1024) << false;
        // The largest allowed attachment is really sent, not refused on this side.
        QTest::newRow("exactly 500 MiB") << ApiClient::kMaxMessageUpload << false;
    }

    // Cancels either before the call or from inside the first progress report. In both cases the
    // call must end with UploadCancelled; another exception is not caught and fails the test.
    void cancelling()
    {
        QFETCH(qint64, size);
        QFETCH(bool, beforeStart);
        const int before = requestsTo("/api/uploads");
        // Shared between the test and the running upload, so cancelling here is seen there.
        auto cancel = std::make_shared<UploadCancel>();
        if (beforeStart)
            cancel->cancel();
        auto device = std::make_shared<ZeroDevice>(size);
        bool progressed = false;
        const auto api = client();
        const auto onProgress = [&](double) {
            progressed = true;
            cancel->cancel();
        };
        bool cancelled = false;
        try {
            await(api->uploadStream("zeros.bin", device, size, cancel, onProgress));
        } catch (const UploadCancelled &) {
            cancelled = true;
        }
        QVERIFY(cancelled);
        // Shows that the cancellation came when intended: no progress if it came first, at least
        // one report if it came midway.
        QCOMPARE(progressed, !beforeStart);
        if (beforeStart)
            QCOMPARE(requestsTo("/api/uploads"), before);
        // The shared connection is not disturbed by a cancelled upload.
        QCOMPARE(await(api->me()).username, QStringLiteral("anna"));
    }

    void downloadToReplacesTheTargetWhole()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("picture.png");
        const QString fileId = anyFileId();
        const QByteArray expected = m_server->store().files.at(fileId).bytes;

        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older version");
        // Puts the old content on disk before the download is to replace it.
        old.close();

        // A broken download leaves the old file and no partial one.
        devserver::FaultRule broken;
        broken.path = QRegularExpression("^/api/files/");
        // Half of the file arrives, so there is partial data that could wrongly end up in the
        // target.
        broken.truncateAfter = expected.size() / 2;
        broken.times = -1; // Qt quietly retries a GET cut off on a reused connection
        m_server->addFault(broken);
        QVERIFY(failureOf<ApiException>(client()->downloadTo(fileId, target)));
        // The rule stays in force for repeated requests, so it would cut off the second download
        // as well.
        m_server->clearFaults();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"picture.png"});
        QFile check(target);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("older version"));
        // The same object is opened again below, and QFile refuses to open while it is already
        // open.
        check.close();

        QList<double> progress;
        await(client()->downloadTo(fileId, target, [&progress](double p) { progress << p; }));
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), expected);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"picture.png"});
    }

    // Put into a file address unchecked, "../me" would lead out of /api/files to /api/me. The
    // count covers requests to any path, so one that strayed elsewhere would show as well, and no
    // target file may be created.
    void badFileIdsNeverReachTheService()
    {
        const int before = m_server->requests().size();
        const auto failure = failureOf<ApiException>(client()->download("../me"));
        QVERIFY(failure);
        QTemporaryDir dir;
        QVERIFY(failureOf<ApiException>(client()->downloadTo("../me", dir.filePath("x"))));
        QCOMPARE(m_server->requests().size(), before);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
