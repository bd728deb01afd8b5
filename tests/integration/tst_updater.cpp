// The updater against the local service's download area over loopback: finding a release, no
// update, failed checks that leave the phase alone, refused origins and file names, corrupt and
// oversize downloads (nothing left behind), and the hand-over to the installer in order, or the
// way back when the installer cannot start.
#include "dev_downloads.h"
#include "dev_server.h"
#include "task_runner.h"
#include "update/updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace orvell::update;
using orvell::test::await;

namespace {

// Hands the file to nobody; says whether that worked as told.
class FakeLauncher final : public UpdateLauncher {
public:
    // The log is the one the updater's callbacks write to, so the launch gets its place in their
    // order.
    FakeLauncher(QStringList *log, bool succeeds)
        : m_log(log)
        , m_succeeds(succeeds)
    {}
    // Records the path as well, which lets a test check that the installer was launched from where
    // it was saved.
    bool launch(const QString &file) override
    {
        m_log->append(QStringLiteral("launch ") + file);
        return m_succeeds;
    }

private:
    QStringList *m_log;
    bool m_succeeds;
};

// Fills the array with a fixed pattern. Bytes 0, 1 and 2 are 0, 131 and 6 (262 & 255). The product
// alone would repeat every 256 bytes; i / 977 shifts it by one every 977 bytes, so a lost or
// doubled block changes the content. The product fits an int up to about 16 million bytes.
QByteArray installerBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xff);
    return bytes;
}

// Gives 64 lower-case hex digits; installsAndHandsOver() turns them into upper case for one row.
QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Each test and each data row gets its own service, folders and log from init(). The usual course
// is to put files into the area, build an updater, check, install, and then compare phase, error
// text, saved file and the order of entries in the log.
class TstUpdater : public QObject {
    Q_OBJECT

    devserver::DevServer *m_server = nullptr;
    std::unique_ptr<QTemporaryDir> m_area;     // what the service serves under /download/
    std::unique_ptr<QTemporaryDir> m_download; // where the client saves the installer
    QString m_base;
    // The callbacks and the launcher hold a plain pointer to this list, so an updater must not
    // outlive the test object.
    QStringList m_log;
    QByteArray m_installer;

    // Replaces a file of the same name, which is how tests change the offer between two calls. A
    // sub folder in the name must exist already, since QFile creates none.
    void putFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(m_area->path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Writes whatever it is told, true or not; the tests use this to announce wrong sizes and bad
    // names. A size of 0 stands for unknown.
    void putManifest(const QString &version, const QString &file, const QByteArray &sha256,
                     qint64 size, const QJsonValue &notes = QJsonValue::Null)
    {
        putFile(QStringLiteral("latest.json"),
                QJsonDocument(QJsonObject{{"version", version},
                                          {"file", file},
                                          {"sha256", QString::fromLatin1(sha256)},
                                          {"size", size},
                                          {"notes", notes}})
                    .toJson());
    }

    // The installer "Orvell-1.5.0.exe" and a manifest that describes it truly.
    void offerRelease()
    {
        putFile(QStringLiteral("Orvell-1.5.0.exe"), m_installer);
        putManifest(QStringLiteral("1.5.0"), QStringLiteral("Orvell-1.5.0.exe"),
                    sha256Hex(m_installer), m_installer.size(), QStringLiteral("Новое"));
    }

    // Builds an updater that runs as 1.4.0+17 and logs its steps instead of acting on them. An
    // empty base means the service of this test, so the call has to come after init().
    std::unique_ptr<Updater> makeUpdater(bool launches = true, QString base = {})
    {
        if (base.isEmpty())
            base = m_base;
        Updater::Callbacks callbacks;
        callbacks.serverBase = [base] { return base; };
        QStringList *log = &m_log;
        // The co_return makes this a coroutine although it awaits nothing, so it is finished as
        // soon as it has logged its entry.
        callbacks.beforeInstall = [log]() -> QCoro::Task<void> {
            log->append(QStringLiteral("beforeInstall"));
            co_return;
        };
        callbacks.afterFailedInstall = [log]() -> QCoro::Task<void> {
            log->append(QStringLiteral("afterFailedInstall"));
            co_return;
        };
        callbacks.quit = [log] { log->append(QStringLiteral("quit")); };
        auto updater = std::make_unique<Updater>(std::move(callbacks),
                                                 std::make_unique<FakeLauncher>(log, launches));
        updater->setCurrentVersion(QStringLiteral("1.4.0+17"));
        updater->setDownloadFolder(m_download->path());
        return updater;
    }

    // The client names the saved file from version and platform; the name in the manifest plays no
    // part in this path.
    QString savedPath() const
    {
        return QDir(m_download->path())
            .filePath(installerFileName(QStringLiteral("1.5.0"), hostPlatform()));
    }

    // Requests to the download area other than the manifest.
    int downloadRequests() const
    {
        int count = 0;
        for (const auto &request : m_server->requests()) {
            if (request.rawPath != QLatin1String("/download/latest.json"))
                ++count;
        }
        return count;
    }

private slots:
    void init()
    {
        m_server = new devserver::DevServer(this);
        m_area = std::make_unique<QTemporaryDir>();
        m_download = std::make_unique<QTemporaryDir>();
        QVERIFY(m_area->isValid() && m_download->isValid());
        // The routes are added before the service starts, and the base address is read only after
        // start(), when the port is known.
        devserver::addDownloadRoutes(*m_server, m_area->path());
        QVERIFY(m_server->start() != 0);
        m_base = m_server->baseUrl().toString();
        m_log.clear();
        // 1 MiB and 17 bytes, 1,048,593 in all, so the download does not end on a round block
        // boundary.
        m_installer = installerBytes(1024 * 1024 + 17);
    }
    void cleanup()
    {
        // unreachableServiceAndUnknownVersion() has already deleted the service and set the
        // pointer to null. Deleting null does nothing, so both cases end well here.
        delete m_server;
        m_server = nullptr;
    }

    void findsANewerRelease()
    {
        offerRelease();
        auto updater = makeUpdater();
        QSignalSpy changed(updater.get(), &Updater::changed);
        const auto found = await(updater->check());
        QVERIFY(found);
        QCOMPARE(found->version, QStringLiteral("1.5.0"));
        QCOMPARE(found->notes, QStringLiteral("Новое"));
        // The manifest gives a bare name only; the address is put together from the base, the
        // download path and that name.
        QCOMPARE(found->url.toString(), m_base + QStringLiteral("/download/Orvell-1.5.0.exe"));
        QCOMPARE(updater->phase(), Phase::available);
        QCOMPARE(updater->release(), found);
        QCOMPARE(updater->checkError(), QString());
        QVERIFY(changed.count() >= 1);

        // Asked past every cache.
        const auto &request = m_server->requests().constLast();
        QCOMPARE(request.rawPath, QStringLiteral("/download/latest.json"));
        QVERIFY(request.rawQuery.startsWith(QLatin1String("_=")));
        // Skips the two characters of the _= prefix. The rest must be a positive number.
        QVERIFY(request.rawQuery.mid(2).toLongLong() > 0);
        QStringList noCache;
        // Collects the values of both headers. Since both must be no-cache, their order does not
        // matter, but a missing or repeated one changes the length of the list.
        for (const auto &[key, value] : request.headers) {
            if (key.compare("cache-control", Qt::CaseInsensitive) == 0 ||
                key.compare("pragma", Qt::CaseInsensitive) == 0)
                noCache << QString::fromLatin1(value);
        }
        QCOMPARE(noCache, (QStringList{"no-cache", "no-cache"}));
    }

    // 1.4 and 1.4.0 are the running 1.4.0+17; an offer that is not newer takes the banner away.
    void noUpdate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("same") << "1.4.0";
        QTest::newRow("short") << "1.4";
        QTest::newRow("older") << "1.3.99";
    }
    void noUpdate()
    {
        QFETCH(QString, version);
        offerRelease();
        auto updater = makeUpdater();
        // Finds 1.5.0 first, so that the second check has a release to take away. Starting from
        // idle, a check that did nothing would pass as well.
        QVERIFY(await(updater->check()));
        QCOMPARE(updater->phase(), Phase::available);

        // The size of 1 is not true, but a check does not download the installer, so only the
        // version decides here.
        putManifest(version, QStringLiteral("Orvell-1.5.0.exe"), sha256Hex(m_installer), 1);
        QVERIFY(!await(updater->check()));
        QCOMPARE(updater->phase(), Phase::idle);
        QVERIFY(!updater->release());
        // An offer that is not newer is a normal answer, so no error text appears.
        QCOMPARE(updater->checkError(), QString());
    }

    // A failed check says why (on the about page) and leaves the phase and the release alone.
    void failedChecksLeaveThePhase_data()
    {
        // Two of the broken manifests announce 9.0, newer than the release already found. If one
        // were accepted, the version compared at the end would change.
        QTest::addColumn<QByteArray>("manifest"); // empty: none in the area
        QTest::addColumn<QString>("checkError");
        QTest::newRow("404") << QByteArray()
                             << QStringLiteral("Сервер обновлений ответил с ошибкой (HTTP 404)");
        QTest::newRow("not JSON") << QByteArray("<html>") << QString::fromUtf8(kUnreachableText);
        QTest::newRow("missing keys")
            << QByteArray("{\"version\":\"9.0\"}") << QString::fromUtf8(kUnreachableText);
        // Digest and size are well formed, 64 digits and 1, so the file name alone is the reason
        // for the refusal.
        QTest::newRow("path-like file")
            << QByteArray("{\"version\":\"9.0\",\"file\":\"../x\",\"sha256\":\"" +
                          QByteArray(64, 'a') + "\",\"size\":1}")
            << QString::fromUtf8(kUnreachableText);
    }
    void failedChecksLeaveThePhase()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, checkError);
        offerRelease();
        auto updater = makeUpdater();
        QVERIFY(await(updater->check()));
        QVERIFY(QFile::remove(QDir(m_area->path()).filePath("latest.json")));
        if (!manifest.isEmpty())
            putFile(QStringLiteral("latest.json"), manifest);

        QVERIFY(!await(updater->check()));
        QCOMPARE(updater->checkError(), checkError);
        QCOMPARE(updater->phase(), Phase::available);
        QVERIFY(updater->release());
        QCOMPARE(updater->release()->version, QStringLiteral("1.5.0"));
    }

    void unreachableServiceAndUnknownVersion()
    {
        // Read before the service is deleted. The port was in use a moment ago, so the connection
        // is refused quickly.
        const quint16 port = m_server->baseUrl().port();
        delete m_server; // nothing listens there any more
        m_server = nullptr;
        auto updater =
            makeUpdater(true, QStringLiteral("http://127.0.0.1:") + QString::number(port));
        QVERIFY(!await(updater->check()));
        QCOMPARE(updater->checkError(), QString::fromUtf8(kUnreachableText));
        QCOMPARE(updater->phase(), Phase::idle);

        updater->setCurrentVersion(QString());
        // The service is still gone, yet the text is now the one about the version: an unknown own
        // version is reported ahead of a failed connection.
        QVERIFY(!await(updater->check()));
        QCOMPARE(updater->checkError(), QString::fromUtf8(kVersionUnknownText));
    }

    // A name that is not bare could lead out of the download area, or off the service: the
    // manifest is refused and nothing is downloaded.
    void refusesFileNamesBeforeAnyDownload_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("parent") << "../Orvell-1.5.0.exe";
        QTest::newRow("sub folder") << "sub/Orvell-1.5.0.exe";
        QTest::newRow("backslash") << "..\\Orvell-1.5.0.exe";
        QTest::newRow("other host") << "https://elsewhere.example/Orvell-1.5.0.exe";
        QTest::newRow("protocol relative") << "//elsewhere.example/Orvell-1.5.0.exe";
        QTest::newRow("query") << "Orvell-1.5.0.exe?x";
        QTest::newRow("dot dot") << "..";
    }
    void refusesFileNamesBeforeAnyDownload()
    {
        QFETCH(QString, file);
        // The installer is there, and version, digest and size are true, so nothing but the name
        // can cause the refusal.
        putFile(QStringLiteral("Orvell-1.5.0.exe"), m_installer);
        putManifest(QStringLiteral("1.5.0"), file, sha256Hex(m_installer), m_installer.size());
        auto updater = makeUpdater();
        QVERIFY(!await(updater->check()));
        QCOMPARE(updater->phase(), Phase::idle);
        QVERIFY(!updater->release());
        // Without a release, install() must return quietly: no phase change, no request, and no
        // callback in the log.
        await(updater->install()); // nothing to install
        QCOMPARE(updater->phase(), Phase::idle);
        QCOMPARE(downloadRequests(), 0);
        QVERIFY(m_log.isEmpty());
    }

    // Plain http to anywhere but this machine can be changed on the way: refused with a reason,
    // without a request.
    void refusesPlainHttpElsewhere_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("documentation address") << "http://192.0.2.1:8470";
        QTest::newRow("named host") << "http://chat.example";
    }
    void refusesPlainHttpElsewhere()
    {
        QFETCH(QString, base);
        auto updater = makeUpdater(true, base);
        // The short limit is part of the test. The refusal needs no network, while a real attempt
        // to reach such a base could take longer than 2 seconds.
        QVERIFY(!await(updater->check(), 2000));
        QCOMPARE(updater->checkError(), QString::fromUtf8(kInsecureCheckText));
        QCOMPARE(updater->phase(), Phase::idle);
    }

    void installsAndHandsOver_data()
    {
        // The digest is compared without regard to case. With an unknown size the digest is all
        // there is to check the download against.
        QTest::addColumn<bool>("upperCaseDigest");
        QTest::addColumn<bool>("sizeKnown");
        QTest::newRow("as announced") << false << true;
        QTest::newRow("upper-case digest") << true << true;
        QTest::newRow("size unknown") << false << false;
    }
    void installsAndHandsOver()
    {
        QFETCH(bool, upperCaseDigest);
        QFETCH(bool, sizeKnown);
        putFile(QStringLiteral("Orvell-1.5.0.exe"), m_installer);
        const QByteArray digest = sha256Hex(m_installer);
        putManifest(QStringLiteral("1.5.0"), QStringLiteral("Orvell-1.5.0.exe"),
                    upperCaseDigest ? digest.toUpper() : digest,
                    sizeKnown ? m_installer.size() : 0);
        auto updater = makeUpdater();
        QVERIFY(await(updater->check()));

        QList<double> progress; // while downloading
        QList<Phase> phases;
        // Connected after the check, so only the install is recorded. Repeated signals within one
        // phase are folded into one entry, while progress keeps each value seen during the
        // download.
        connect(updater.get(), &Updater::changed, this, [&] {
            if (phases.isEmpty() || phases.constLast() != updater->phase())
                phases << updater->phase();
            if (updater->phase() == Phase::downloading)
                progress << updater->progress();
        });
        await(updater->install());

        QCOMPARE(phases, (QList<Phase>{Phase::downloading, Phase::installing}));
        // The order matters: the preparation ends before the installer starts, and the program
        // quits only once the launch has worked.
        QCOMPARE(m_log, (QStringList{"beforeInstall", "launch " + savedPath(), "quit"}));
        QCOMPARE(updater->error(), QString());
        QFile saved(savedPath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), m_installer);

        // With a known size the values never fall, and 1.0 is reported while the phase is still
        // downloading.
        QVERIFY(progress.size() >= 2);
        if (sizeKnown) {
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
            QCOMPARE(progress.constLast(), 1.0);
        } else {
            // Nothing to measure against: 0 % until the download ends.
            QVERIFY(std::all_of(progress.begin(), progress.end(), [](double p) { return p == 0; }));
        }
    }

    // A digest mismatch, a missing installer or more bytes than announced: the banner turns red
    // with the reason, nothing is kept and nothing runs; a retry can then succeed.
    void failedDownloadsLeaveNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("corrupt") << "corrupt"
                                 << "Не удалось обновиться: Контрольная сумма не совпала";
        QTest::newRow("missing") << "missing"
                                 << "Не удалось обновиться: HTTP 404";
        QTest::newRow("oversize") << "oversize"
                                  << QStringLiteral("Не удалось обновиться: ") +
                                         QString::fromUtf8(kOversizeReason);
    }
    void failedDownloadsLeaveNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        offerRelease();
        auto updater = makeUpdater();
        QVERIFY(await(updater->check()));
        if (fault == QLatin1String("corrupt")) {
            QByteArray corrupt = m_installer;
            // Flips the lowest bit of the byte in the middle. The length stays the same, so only
            // the digest can tell.
            corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 1);
            putFile(QStringLiteral("Orvell-1.5.0.exe"), corrupt);
        } else if (fault == QLatin1String("missing")) {
            QVERIFY(QFile::remove(QDir(m_area->path()).filePath("Orvell-1.5.0.exe")));
        } else {
            // Sends 307,200 bytes more than the 1,048,593 announced. The manifest is left alone,
            // which makes the announced size the limit that is broken.
            putFile(QStringLiteral("Orvell-1.5.0.exe"), m_installer + QByteArray(300 * 1024, 'x'));
        }
        // Keeps the highest value seen, because the phase after the failure would hide an
        // overshoot. Even the oversize body must not push progress above 1.0.
        double highest = 0;
        connect(updater.get(), &Updater::changed, this,
                [&] { highest = std::max(highest, updater->progress()); });

        await(updater->install());
        QCOMPARE(updater->phase(), Phase::failed);
        QCOMPARE(updater->error(), error);
        QVERIFY(highest <= 1.0);
        QVERIFY(!QFile::exists(savedPath()));
        // The preparation step has not run either: it waits until the file is complete and its
        // digest has matched.
        QVERIFY(m_log.isEmpty()); // neither prepared nor launched

        // Retry once the service offers the right file.
        putFile(QStringLiteral("Orvell-1.5.0.exe"), m_installer);
        // No second check is needed: the release stays known in the failed phase, and its digest
        // fits the file put back.
        await(updater->install());
        QCOMPARE(updater->phase(), Phase::installing);
        QCOMPARE(m_log, (QStringList{"beforeInstall", "launch " + savedPath(), "quit"}));
    }

    // The tray went before the installer was to start: it must come back, or a hidden window
    // could not be reached again.
    void installerThatDoesNotStart()
    {
        offerRelease();
        // The launcher now answers false, while the download itself is good, so the failure comes
        // after the preparation.
        auto updater = makeUpdater(false);
        QVERIFY(await(updater->check()));
        await(updater->install());
        // There is no quit entry: the program has to stay, and afterFailedInstall undoes what
        // beforeInstall did.
        QCOMPARE(m_log,
                 (QStringList{"beforeInstall", "launch " + savedPath(), "afterFailedInstall"}));
        QCOMPARE(updater->phase(), Phase::failed);
        QCOMPARE(updater->error(), QStringLiteral("Не удалось обновиться: ") +
                                       QString::fromUtf8(kLaunchFailedReason));
        // The digest had matched, but the file is removed all the same once the installer cannot
        // start.
        QVERIFY(!QFile::exists(savedPath()));
    }

    // The service's side: only regular files directly inside its folder, by bare name.
    void serviceServesOnlyItsFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("installer") << "/download/Orvell-1.5.0.exe" << 200;
        // Decoded, this is ../secret.txt, and the next row is the same with a backslash. The rows
        // show that names are judged after decoding.
        QTest::newRow("encoded parent") << "/download/..%2Fsecret.txt" << 404;
        QTest::newRow("encoded backslash") << "/download/..%5Csecret.txt" << 404;
        QTest::newRow("dot dot") << "/download/%2E%2E" << 404;
        QTest::newRow("hidden") << "/download/.hidden" << 404;
        QTest::newRow("sub folder") << "/download/sub/inner.txt" << 404;
        QTest::newRow("link out of the folder") << "/download/link.txt" << 404;
        QTest::newRow("missing") << "/download/none.exe" << 404;
    }
    void serviceServesOnlyItsFolder()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QTemporaryDir outside;
        QFile secret(QDir(outside.path()).filePath("secret.txt"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        // The link is itself a direct entry of the folder under a bare name, and its target can be
        // read. Only a look at where it leads can refuse it.
        QVERIFY(QFile::link(secret.fileName(), QDir(m_area->path()).filePath("link.txt")));
        QVERIFY(QDir(m_area->path()).mkdir("sub"));
        // These files exist, so a 404 for them is a refusal and not a missing file.
        putFile(QStringLiteral("sub/inner.txt"), "inner");
        putFile(QStringLiteral(".hidden"), "hidden");
        putFile(QStringLiteral("Orvell-1.5.0.exe"), m_installer);

        QNetworkAccessManager http;
        std::unique_ptr<QNetworkReply> reply(
            http.get(QNetworkRequest(QUrl::fromEncoded((m_base + path).toLatin1()))));
        // The spy is set up before the event loop runs again, so it cannot miss the end of the
        // request.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        if (status == 200)
            QCOMPARE(reply->readAll(), m_installer);
    }

    // A check never disturbs an install under way.
    void checkWhileDownloadingKeepsTheRelease()
    {
        offerRelease();
        auto updater = makeUpdater();
        QVERIFY(await(updater->check()));
        // Had this offer been taken over during the download, the release would vanish, as
        // noUpdate() shows for the same version.
        putManifest(QStringLiteral("1.4.0"), QStringLiteral("Orvell-1.5.0.exe"),
                    sha256Hex(m_installer), 1);
        // The outer optional tells whether the check ran at all, the inner one is its answer.
        std::optional<std::optional<Release>> duringDownload;
        bool asked = false;
        connect(updater.get(), &Updater::changed, this, [&] {
            if (asked || updater->phase() != Phase::downloading)
                return;
            // Set before the await, which runs the event loop inside this handler: further
            // progress signals arrive here meanwhile and would start one check inside another.
            asked = true;
            duringDownload = await(updater->check());
        });
        await(updater->install());
        QVERIFY(duringDownload.has_value());
        QVERIFY(duringDownload->has_value());
        // The check made during the download answers with the release being installed, not with
        // the 1.4.0 now in the manifest.
        QCOMPARE((*duringDownload)->version, QStringLiteral("1.5.0"));
        QCOMPARE(updater->phase(), Phase::installing);
        // The installer was fetched once, so the check did not restart the download.
        QCOMPARE(downloadRequests(), 1);
    }
};

QTEST_GUILESS_MAIN(TstUpdater)
#include "tst_updater.moc"
