/*
 * Drives the attachment cache against a development service that the test starts itself, with the
 * cache folder moved into a temporary directory. One setup starts the service, signs in and leaves
 * the token in a shared client. The tests then put bytes into the service's store, ask the cache
 * for the matching attachment, and compare the returned path, the bytes on disk and the number of
 * file requests the service saw. Two groups work without the service: the checks on the folder's
 * owner and permissions, and those on the shared player object.
 */
#include "api/api_client.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "files/media_cache.h"
#include "records/attachment.h"
#include "records/user.h"
#include "task_runner.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvell;
using orvell::test::await;
using orvell::test::failureOf;

namespace {

const QString kPassword = QStringLiteral("test-pass");
// The cache reports a failed download and a refused id with this same text, and the tests compare
// it letter for letter.
const QString kDownloadFailed = QStringLiteral("Не удалось скачать файл");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The checks return from this helper only: after a failure the test is marked as failed, but the
// caller still runs on to its next line.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

struct Owner {
    uid_t uid = 0;
    mode_t mode = 0;
};

// A path that does not exist gives uid_t(-1) and mode 0, so cacheFolderIsPrivate() can ask before
// the folder is there.
Owner ownerOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {uid_t(-1), 0};
    // The mask drops the file type and keeps the permission bits: a folder's 040700 becomes 0700,
    // which compares directly with a mode given to chmod.
    return {info.st_uid, mode_t(info.st_mode & 07777)};
}

} // namespace

class TestMediaCache : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Members are destroyed in reverse order: the client goes before the service it talks to, and
    // the temporary directory goes last.
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<ApiClient> m_api;

    // Builds the record a client would hold for bytes the service really has. The size is true,
    // because the cache compares it with a file already on disk; existingFile() sets it to 0
    // afterwards for an unknown size.
    Attachment stored(const QByteArray &bytes, const QString &contentType)
    {
        Attachment attachment;
        attachment.id = m_server->store().storeFile(bytes, QStringLiteral("clip"), contentType);
        attachment.contentType = contentType;
        attachment.size = bytes.size();
        return attachment;
    }

    // Counts from the last clearRequests(), so a cache hit shows as an unchanged number.
    int fileRequests() const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.rawPath.startsWith(QLatin1String("/api/files/")) ? 1 : 0;
        return count;
    }

    // Leftovers of interrupted or failed writes.
    QStringList partFiles() const
    {
        return QDir(MediaCache::directory()).entryList({QStringLiteral("*.part*")}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // The cache folder is resolved once, from the per-user cache location: point it here.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(QDir(m_tmp.path()).filePath("cache")));
        m_server = std::make_unique<devserver::DevServer>();
        m_server->store().passwordRounds = 100;
        devserver::seedDemo(m_server->store(), kPassword);
        QVERIFY(m_server->start() != 0);
        m_api = std::make_unique<ApiClient>();
        m_api->setBaseUrl(m_server->baseUrl().toString());
        const auto [token, user] = await(m_api->login(QStringLiteral("anna"), kPassword));
        m_api->setToken(token);

        const QString expected =
            QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                .filePath("orvell_media");
        // Checked before this class first calls MediaCache::directory(): if the location were not
        // below the temporary directory, the tests would work in the user's own cache.
        QVERIFY2(expected.startsWith(QDir(m_tmp.path()).filePath("cache") + '/'),
                 qPrintable(expected));
        QCOMPARE(MediaCache::directory(), expected);
        QVERIFY(QFileInfo(MediaCache::directory()).isDir());
        QCOMPARE(ownerOf(MediaCache::directory()).mode, mode_t(0700));
    }

    // Runs before each test function and each data row, so the sign-in and earlier downloads are
    // not in the counts.
    void init() { m_server->clearRequests(); }

    // The suffix follows the content type, not the stored name: audio/mp4 gives .m4a where
    // video/mp4 gives .mp4. A type without a suffix of its own is still cached, under the bare id.
    void extensions_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("mp4") << "video/mp4"
                             << ".mp4";
        QTest::newRow("webm") << "video/webm"
                              << ".webm";
        QTest::newRow("quicktime") << "video/quicktime"
                                   << ".mov";
        QTest::newRow("voice") << "audio/mp4"
                               << ".m4a";
        QTest::newRow("other") << "audio/ogg"
                               << "";
    }

    void extensions()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, suffix);
        const Attachment attachment = stored("bytes", contentType);
        const QString path = await(MediaCache::file(*m_api, attachment));
        QCOMPARE(path, QDir(MediaCache::directory()).filePath(attachment.id + suffix));
        QCOMPARE(readAll(path), QByteArray("bytes"));
    }

    void concurrentRequestsShareOneDownload()
    {
        const QByteArray bytes(64 * 1024, 'v');
        const Attachment attachment = stored(bytes, QStringLiteral("audio/mp4"));
        devserver::FaultRule slow;
        slow.path = QRegularExpression(QStringLiteral("^/api/files/"));
        // Keeps the first download open long enough for the second call to find it running.
        slow.delayMs = 200;
        m_server->addFault(slow);

        // Both calls are made before either is awaited. Awaiting the first at once would turn the
        // second into a plain cache hit and say nothing about sharing.
        auto first = MediaCache::file(*m_api, attachment);
        auto second = MediaCache::file(*m_api, attachment);
        const QString firstPath = await(std::move(first));
        const QString secondPath = await(std::move(second));
        QCOMPARE(secondPath, firstPath);
        QCOMPARE(readAll(firstPath), bytes);
        QCOMPARE(fileRequests(), 1);

        // Complete and of the right length: reused without asking the service.
        QCOMPARE(await(MediaCache::file(*m_api, attachment)), firstPath);
        QCOMPARE(fileRequests(), 1);
        QVERIFY(partFiles().isEmpty());
    }

    // Attachments go to disk as they arrive: one larger than what may be held in memory still
    // arrives whole.
    void fileLargerThanAMemoryDownload()
    {
        const QByteArray bytes(256 * 1024, 'w');
        const Attachment attachment = stored(bytes, QStringLiteral("video/mp4"));
        ApiClient::BodyLimits limits;
        // The body of 256 KiB is sixteen times this limit, so it arrives only if the cache does
        // not fetch it as a download held in memory.
        limits.memoryDownload = 16 * 1024;
        m_api->setBodyLimits(limits);
        const QString path = await(MediaCache::file(*m_api, attachment));
        // Restored before the comparisons, because a failing QCOMPARE returns at once and the
        // client is shared with later tests.
        m_api->setBodyLimits({});
        QCOMPARE(readAll(path), bytes);
        QVERIFY(partFiles().isEmpty());
    }

    // A failure must reach both waiting callers and then be forgotten, so that the next call
    // starts a new download.
    void failedDownloadIsRetried()
    {
        const Attachment attachment = stored("voice", QStringLiteral("audio/mp4"));
        devserver::FaultRule broken;
        broken.path = QRegularExpression(QStringLiteral("^/api/files/"));
        broken.status = 500;
        broken.delayMs = 100;
        // The test never removes this rule, yet expects a good answer on the retry: it relies on
        // the service using the rule up with one request.
        m_server->addFault(broken);

        // Both callers see the one failure.
        auto first = MediaCache::file(*m_api, attachment);
        auto second = MediaCache::file(*m_api, attachment);
        const auto firstError = failureOf<ApiException>(std::move(first));
        const auto secondError = failureOf<ApiException>(std::move(second));
        QVERIFY(firstError && secondError);
        QCOMPARE(firstError->message(), kDownloadFailed);
        QCOMPARE(secondError->message(), kDownloadFailed);
        QCOMPARE(fileRequests(), 1);
        QVERIFY(!QFile::exists(MediaCache::pathFor(attachment)));
        QVERIFY(partFiles().isEmpty());

        QCOMPARE(readAll(await(MediaCache::file(*m_api, attachment))), QByteArray("voice"));
        QCOMPARE(fileRequests(), 2);
    }

    // The service holds abcdefgh, 8 bytes. With a known size, a file of another length is fetched
    // again, and one of exactly 8 bytes is used without a look at its content. With size 0 there
    // is no length to compare, so only the empty file is downloaded again.
    void existingFile_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<bool>("sizeKnown");
        QTest::addColumn<bool>("downloads");

        QTest::newRow("length differs")
            << QByteArray("stale, longer than it should be") << true << true;
        QTest::newRow("same length is trusted") << QByteArray("12345678") << true << false;
        QTest::newRow("unknown size, empty file") << QByteArray() << false << true;
        QTest::newRow("unknown size, some bytes") << QByteArray("old") << false << false;
    }

    void existingFile()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(bool, sizeKnown);
        QFETCH(bool, downloads);

        Attachment attachment = stored("abcdefgh", QStringLiteral("video/mp4"));
        if (!sizeKnown)
            attachment.size = 0;
        const QString path = MediaCache::pathFor(attachment);
        // Written under the name the cache would choose itself, so the call finds it as if an
        // earlier run had left it.
        writeFile(path, onDisk);

        QCOMPARE(await(MediaCache::file(*m_api, attachment)), path);
        QCOMPARE(fileRequests(), downloads ? 1 : 0);
        QCOMPARE(readAll(path), downloads ? QByteArray("abcdefgh") : onDisk);
    }

    // An id becomes part of a file name, so its form is strict. Some rows break a single rule: the
    // separator row has 32 characters with a slash as the 17th, the upper-case row has the right
    // length, and the short one has 31 digits instead of 32.
    void badIdIsRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("path climbing") << "../../../../etc/passwd";
        QTest::newRow("separator") << "0123456789abcdef/123456789abcdef";
        QTest::newRow("upper case") << "0123456789ABCDEF0123456789ABCDEF";
        QTest::newRow("too short") << "0123456789abcdef0123456789abcde";
        QTest::newRow("empty") << "";
    }

    void badIdIsRefused()
    {
        QFETCH(QString, id);
        Attachment attachment;
        attachment.id = id;
        attachment.size = 5;
        // Listed before the call and again at the end: a refused id must not leave even an empty
        // file.
        const QStringList before = QDir(MediaCache::directory()).entryList(QDir::AllEntries);

        const auto error = failureOf<ApiException>(MediaCache::file(*m_api, attachment));
        QVERIFY(error);
        QCOMPARE(error->message(), kDownloadFailed);
        // Requests of every kind count here, not just those for files: the id is refused before
        // the service hears of it.
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(MediaCache::pathFor(attachment).isEmpty());
        QCOMPARE(QDir(MediaCache::directory()).entryList(QDir::AllEntries), before);
    }

    // What another local user could have prepared in the cache folder's place.
    void cacheFolderIsPrivate_data()
    {
        QTest::addColumn<QString>("existing"); // "" none, "dir", "file"
        QTest::addColumn<int>("mode");
        // Ownership outweighs permissions: a foreign folder is refused even at 0700, since its
        // owner could open it again at will, while our own is tightened from 0777 to 0700.
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<bool>("usable");

        QTest::newRow("missing, with its parents") << "" << 0 << false << true;
        QTest::newRow("ours, already private") << "dir" << 0700 << false << true;
        QTest::newRow("ours, open to all") << "dir" << 0777 << false << true;
        QTest::newRow("ours, group-writable") << "dir" << 0770 << false << true;
        QTest::newRow("ours, readable by others") << "dir" << 0755 << false << true;
        QTest::newRow("someone else's, private") << "dir" << 0700 << true << false;
        QTest::newRow("someone else's, open to all") << "dir" << 0777 << true << false;
        QTest::newRow("a file in its place") << "file" << 0600 << false << false;
    }

    void cacheFolderIsPrivate()
    {
        QFETCH(QString, existing);
        QFETCH(int, mode);
        QFETCH(bool, foreign);
        QFETCH(bool, usable);
        if (foreign && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString path = QDir(root.path()).filePath("a/b/orvell_media");
        if (!existing.isEmpty()) {
            // Makes the parents only; the row decides what stands at the final path. The row
            // without an existing entry leaves the parents missing too.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            if (existing == QLatin1String("dir"))
                QVERIFY(QDir().mkdir(path));
            else
                writeFile(path, "planted");
            // A file planted beforehand with the size an attachment would have.
            if (existing == QLatin1String("dir"))
                writeFile(QDir(path).filePath("0123456789abcdef0123456789abcdef.mp4"), "x");
            // Set explicitly because the umask cuts down what mkdir gives: under 022 the folder
            // would be 0755, and the row open to all would test something else.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
            if (foreign)
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        const Owner before = ownerOf(path);
        // Has to be registered before the call that warns. Qt Test also fails the test if the
        // message never comes, so the refusal must be logged.
        if (!usable)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^media cache folder refused")));

        QCOMPARE(MediaCache::preparePrivateFolder(path), usable);
        const Owner after = ownerOf(path);
        if (usable) {
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(after.uid, ::geteuid());
            QCOMPARE(after.mode, mode_t(0700));
        } else {
            // Refused, and left exactly as it was found.
            QCOMPARE(after.uid, before.uid);
            QCOMPARE(after.mode, before.mode);
        }
    }

    void nowPlayingForgetsDestroyedPlayer()
    {
        NowPlaying &now = NowPlaying::instance();
        QSignalSpy changed(&now, &NowPlaying::playerChanged);
        auto player = std::make_unique<QObject>();
        now.setPlayer(player.get());
        QCOMPARE(now.player(), player.get());
        now.setPlayer(player.get());
        // Two calls with the same player give one signal: only a real change is announced.
        QCOMPARE(changed.size(), 1);

        // Destroyed without a word to NowPlaying, which must drop the pointer by itself and
        // announce it, or its listeners would go on with a dangling one.
        player.reset();
        QCOMPARE(now.player(), nullptr);
        QCOMPARE(changed.size(), 2);
        now.setPlayer(nullptr);
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestMediaCache)
#include "tst_media_cache.moc"
