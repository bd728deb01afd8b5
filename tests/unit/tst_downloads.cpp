// Saving attachments against the local service: the file lands whole, progress is stored in
// steps of at least 1 %, a second save of a running download is ignored, failures come out as
// texts, and the entry is gone at the end either way.
#include "api/api_client.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "downloads.h"
#include "records/user.h"
#include "task_runner.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace orvell;

namespace {

// Has the form of the ids the service serves files under, 32 hexadecimal digits; the failure rows
// also try an id without that form.
const QString kFileId = QStringLiteral("0123456789abcdef0123456789abcdef");

Attachment attachment(const QString &id = kFileId)
{
    Attachment a;
    a.id = id;
    a.filename = QStringLiteral("big.bin");
    a.contentType = QStringLiteral("application/octet-stream");
    return a;
}

// A file that cannot be opened reads as empty. That still fails the comparisons here, because the
// expected bytes are never empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDownloads : public QObject {
    Q_OBJECT

    devserver::DevServer *m_server = nullptr;
    // Owned here, while the server is a QObject child of the test and is deleted with it.
    std::unique_ptr<ApiClient> m_api;
    QByteArray m_bytes;

    // Names the request to disturb, a GET of exactly this file; the anchors keep other paths out.
    // Callers then set what goes wrong: a delay, a status or a cut.
    devserver::FaultRule faultOnFile() const
    {
        devserver::FaultRule rule;
        rule.method = "GET";
        rule.path = QRegularExpression("^/api/files/" + kFileId + "$");
        return rule;
    }

private slots:
    void initTestCase()
    {
        m_server = new devserver::DevServer(this);
        // Set before seeding, which creates the users, so that their passwords are hashed with
        // this many rounds.
        m_server->store().passwordRounds = 100;
        devserver::seedDemo(m_server->store(), QStringLiteral("test-pass"));
        // A result of 0 means the server did not start. The base URL is read only after this.
        QVERIFY(m_server->start() != 0);
        m_server->setRecordRequests(false);
        // Large enough to arrive in many more pieces than 100 (the client reads 256 KiB at a
        // time), so that progress comes in steps smaller than 1 %.
        m_bytes.resize(32 * 1024 * 1024);
        QRandomGenerator generator(7);
        // Fills the buffer in 32-bit words: 32 MiB is 8,388,608 of them, with no bytes left over.
        generator.fillRange(reinterpret_cast<quint32 *>(m_bytes.data()),
                            m_bytes.size() / qsizetype(sizeof(quint32)));
        m_server->store().files[kFileId] = {m_bytes, "big.bin", "application/octet-stream"};
        m_api = std::make_unique<ApiClient>();
        m_api->setBaseUrl(m_server->baseUrl().toString());
        // The address must be set before the login, and the token from the login before any
        // download.
        m_api->setToken(test::await(m_api->login("anna", "test-pass")).first);
    }

    // Runs after every test and every data row, failed ones included, so a fault does not carry
    // over to the next.
    void cleanup() { m_server->clearFaults(); }

    void savesWithThrottledProgress()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.bin");
        Downloads downloads;
        QList<QVariantMap> seen;
        // Keeps a copy of the whole progress map at each signal. It is connected before the save,
        // because the first entry appears as soon as that starts.
        connect(&downloads, &Downloads::changed, this,
                [&seen, &downloads] { seen.append(downloads.active()); });
        QSignalSpy finished(&downloads, &Downloads::finished);

        QVERIFY(test::await(downloads.save(*m_api, attachment(), path)));

        QCOMPARE(readAll(path), m_bytes);
        // The target is the only file left, so no partial or temporary one stays beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"big.bin"});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0), (QVariantList{kFileId, true, QStringLiteral("Файл сохранён")}));

        // Starts at 0, then steps of at least 1 % up to 1, then the entry goes.
        QVERIFY2(seen.size() >= 4, qPrintable(QString::number(seen.size())));
        // The start, up to 100 full steps, a short last step and the empty map at the end make
        // 103. Unthrottled, 32 MiB in reads of 256 KiB would give at least 128 progress values and
        // fail here.
        QVERIFY2(seen.size() <= 103, qPrintable(QString::number(seen.size())));
        QCOMPARE(seen.front(), (QVariantMap{{kFileId, 0.0}}));
        QCOMPARE(seen.back(), QVariantMap());
        double last = 0;
        // Skips the first entry, the 0.0 checked above, and the last, which is the empty map.
        for (qsizetype i = 1; i + 1 < seen.size(); ++i) {
            QCOMPARE(seen.at(i).keys(), QStringList{kFileId});
            const double fraction = seen.at(i).value(kFileId).toDouble();
            // 0.0099 instead of 0.01 allows for rounding. Only the step that reaches 1.0 may be
            // shorter, for example from 0.996.
            QVERIFY2(fraction - last >= 0.0099 || (fraction == 1.0 && last < 1.0),
                     qPrintable(QStringLiteral("%1 after %2").arg(fraction).arg(last)));
            last = fraction;
        }
        QCOMPARE(last, 1.0);
        QVERIFY(!downloads.running(kFileId));
        // -1 says there is no such download, which keeps it apart from one that has just started
        // at 0.
        QCOMPARE(downloads.progress(kFileId), -1.0);
    }

    void secondSaveWhileRunningIsIgnored()
    {
        devserver::FaultRule slow = faultOnFile();
        // Holds back the answer so that the first download is still running when the second save
        // is tried.
        slow.delayMs = 300;
        m_server->addFault(slow);
        QTemporaryDir dir;
        Downloads downloads;
        QSignalSpy finished(&downloads, &Downloads::finished);

        // The task is kept, not awaited: save runs up to its first wait at once, so the entry must
        // already be there on the next line.
        QCoro::Task<bool> first = downloads.save(*m_api, attachment(), dir.filePath("a.bin"));
        QVERIFY(downloads.running(kFileId));
        QCOMPARE(downloads.progress(kFileId), 0.0);
        // Created only now, so it does not count the first save's own start; the refused one must
        // add nothing.
        QSignalSpy changed(&downloads, &Downloads::changed);
        QVERIFY(!test::await(downloads.save(*m_api, attachment(), dir.filePath("b.bin"))));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(finished.size(), 0);

        // Awaiting consumes the task, hence the move.
        QVERIFY(test::await(std::move(first)));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(readAll(dir.filePath("a.bin")), m_bytes);
        QVERIFY(!QFile::exists(dir.filePath("b.bin")));

        // Over, it may start again.
        QVERIFY(test::await(downloads.save(*m_api, attachment(), dir.filePath("b.bin"))));
        QCOMPARE(finished.size(), 2);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<int>("status");           // 0: none
        // 0 cannot mark "no cut", as it could also mean a cut before the first byte.
        QTest::addColumn<qint64>("truncateAfter"); // -1: none
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << kFileId << 404 << qint64(-1)
                                 << "Не удалось скачать: Не удалось скачать файл";
        // The answer begins normally and breaks off after 1000 bytes, which gives a different text
        // from a refusal.
        QTest::newRow("cut short")
            << kFileId << 0 << qint64(1000) << "Не удалось скачать: Загрузка файла прервалась";
        // No fault is installed for this row; the id alone must make the save fail, with the same
        // text as a refusal.
        QTest::newRow("not a file id")
            << "../../etc" << 0 << qint64(-1) << "Не удалось скачать: Не удалось скачать файл";
    }
    void failures()
    {
        QFETCH(QString, fileId);
        QFETCH(int, status);
        QFETCH(qint64, truncateAfter);
        QFETCH(QString, text);
        devserver::FaultRule fault = faultOnFile();
        if (status != 0)
            fault.status = status;
        fault.truncateAfter = truncateAfter;
        if (status != 0 || truncateAfter >= 0)
            m_server->addFault(fault);
        QTemporaryDir dir;
        Downloads downloads;
        QSignalSpy finished(&downloads, &Downloads::finished);
        QSignalSpy changed(&downloads, &Downloads::changed);

        QVERIFY(!test::await(downloads.save(*m_api, attachment(fileId), dir.filePath("x.bin"))));

        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0), (QVariantList{fileId, false, text}));
        // At least the entry's appearance and its removal, even when no byte arrived.
        QVERIFY(changed.size() >= 2);
        QCOMPARE(downloads.active(), QVariantMap());
        // The folder must be empty, including after the row where some bytes had already come in.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
