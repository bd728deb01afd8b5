// The next message's attachment queue: uploads driven by hand through a fake uploader, under
// the model tester; the limits and previews of queued files; what a send reads; and the real
// REST uploads against the local service.
#include "api/api_exception.h"
#include "attachment_queue.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "records/user.h"
#include "task_runner.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvell;

namespace {

using Role = AttachmentQueue::Role;

// One upload, held until the test settles it.
class FakeJob : public QObject {
    Q_OBJECT
public:
    // failedApi and failedOther choose the type of exception that the upload throws; cancelled and
    // none both end in UploadCancelled.
    enum class End { none, done, failedApi, failedOther, cancelled };
    Q_ENUM(End)

    UploadSource source;
    // Shared with the queue, which cancels through it; run() hooks abort() into it while the
    // upload is pending.
    UploadCancelPtr cancel;
    ProgressFn onProgress;
    bool ignoresCancel = false; // like a transfer whose answer was already on its way
    bool aborted = false;
    // Set when the coroutine has resumed, so a test can tell a requested abort from an upload that
    // has really ended.
    bool ended = false;

    // The result is stored before the signal goes out, since run() reads it after waking.
    void finish(Attachment stored)
    {
        m_stored = std::move(stored);
        end(End::done);
    }
    // The text becomes the exception's message for the two failures; for a cancellation it is not
    // used.
    void fail(End how, QString text = {})
    {
        m_text = std::move(text);
        end(how);
    }
    // With ignoresCancel the coroutine stays suspended, so the test must settle the job itself or
    // the upload does not end.
    void abort()
    {
        aborted = true;
        if (!ignoresCancel)
            end(End::cancelled);
    }

    // Static, with the job passed by value: the coroutine's frame then holds a share of the job
    // and keeps it alive while suspended.
    static QCoro::Task<Attachment> run(std::shared_ptr<FakeJob> job)
    {
        if (job->cancel->cancelled())
            throw UploadCancelled();
        // A raw pointer avoids a cycle: the job holds the cancel handle, and a shared pointer in
        // the handle's callback would keep the job alive.
        job->cancel->setAbort([raw = job.get()] { raw->abort(); });
        // A QCoro task runs at once up to its first wait, so when the uploader returns the job is
        // already listening; a signal sent earlier would be lost.
        const auto how = co_await qCoro(job.get(), &FakeJob::settled);
        job->ended = true;
        // The callback holds a raw pointer, so it is dropped as soon as there is nothing left to
        // abort.
        job->cancel->clearAbort();
        switch (how) {
        case End::done:
            co_return job->m_stored;
        case End::failedApi:
            throw ApiException(500, job->m_text);
        case End::failedOther:
            throw std::runtime_error(job->m_text.toStdString());
        case End::cancelled:
        case End::none:
            break;
        }
        throw UploadCancelled();
    }

signals:
    void settled(FakeJob::End how);

private:
    void end(End how) { emit settled(how); }

    Attachment m_stored;
    QString m_text;
};

// Resumes the uploads whose jobs were settled (the fake's signal is queued).
void turn()
{
    QCoreApplication::processEvents();
}

Attachment stored(const QString &id, qint64 size, const QString &type = "application/pdf")
{
    Attachment a;
    a.id = id;
    a.filename = id;
    a.size = size;
    a.contentType = type;
    return a;
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// jobs is declared before queue because the queue's uploader appends to it. The uploader captures
// this fixture's address, so the fixture must stay where it was built.
struct Fixture {
    QList<std::shared_ptr<FakeJob>> jobs;
    std::unique_ptr<AttachmentQueue> queue;
    QTemporaryDir dir;
    QSignalSpy *notices = nullptr;
    QSignalSpy *focus = nullptr;

    Fixture()
        : queue(std::make_unique<AttachmentQueue>(uploader()))
    {
        // Checks the model's signals and indexes as it changes and reports breaches as test
        // failures. The queue is its parent and deletes it.
        new QAbstractItemModelTester(
            queue.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, queue.get());
        notices = new QSignalSpy(queue.get(), &AttachmentQueue::notice);
        focus = new QSignalSpy(queue.get(), &AttachmentQueue::focusRequested);
    }
    ~Fixture()
    {
        delete notices;
        delete focus;
        // The queue goes first, because its destruction is what cancels the pending uploads.
        queue.reset();
        // Lets the cancelled uploads end, so that no coroutine outlives the test.
        turn();
    }

    // A job's index is the order in which uploads started. It does not shift when a row is
    // removed, so it can differ from the row number.
    AttachmentQueue::Uploader uploader()
    {
        return [this](const UploadSource &source, ProgressFn onProgress, UploadCancelPtr cancel) {
            auto job = std::make_shared<FakeJob>();
            job->source = source;
            job->onProgress = std::move(onProgress);
            job->cancel = std::move(cancel);
            jobs.append(job);
            return FakeJob::run(job);
        };
    }

    // Creates missing folders too, so a nested name works; a failed write aborts the whole test
    // run.
    QString file(const QString &relative, const QByteArray &bytes)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Sets the length without writing data, so a file of hundreds of megabytes is quick to make.
    QString sparse(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !out.resize(size))
            qFatal("cannot size %s", qPrintable(path));
        return path;
    }

    QVariant role(int row, Role role) const { return queue->index(row).data(role); }
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const QList<QVariant> &call : *notices)
            texts.append(call.at(0).toString());
        return texts;
    }
};

} // namespace

class TestAttachmentQueue : public QObject {
    Q_OBJECT

private slots:
    void progressReachesItsOwnRow()
    {
        Fixture f;
        QSignalSpy footer(f.queue.get(), &AttachmentQueue::footerChanged);
        f.queue->addFiles({{"a.txt", QByteArray(1000, 'a')}, {"b.txt", QByteArray(2000, 'b')}});
        QCOMPARE(f.jobs.size(), 2);
        QCOMPARE(f.jobs.at(1)->source.name, QStringLiteral("b.txt"));
        QVERIFY(!f.jobs.at(1)->source.fromDisk());
        QCOMPARE(f.jobs.at(1)->source.bytes, QByteArray(2000, 'b'));
        QCOMPARE(f.queue->uploadingCount(), 2);
        QCOMPARE(f.queue->footer(), QStringLiteral("Загружается 2 из 2"));
        // One request for focus per call, not per file.
        QCOMPARE(f.focus->count(), 1);

        QSignalSpy changed(f.queue.get(), &QAbstractItemModel::dataChanged);
        f.jobs.at(1)->onProgress(0.25);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
                 (QList<int>{Role::ProgressRole, Role::DetailRole}));
        QCOMPARE(f.role(1, Role::ProgressRole).toDouble(), 0.25);
        // 0.25 of 2000 bytes is 500, and 2000 / 1024 = 1.95 is shown as 2.0.
        QCOMPARE(f.role(1, Role::DetailRole).toString(), QStringLiteral("500 Б из 2.0 КБ"));
        QCOMPARE(f.role(0, Role::ProgressRole).toDouble(), 0.0);
        QCOMPARE(f.role(0, Role::StateRole).toString(), QStringLiteral("uploading"));

        footer.clear();
        f.jobs.at(1)->finish(stored("f2", 2048));
        turn();
        QCOMPARE(f.role(1, Role::StateRole).toString(), QStringLiteral("ready"));
        // The stored file's size, not the local one.
        QCOMPARE(f.role(1, Role::DetailRole).toString(), QStringLiteral("2.0 КБ"));
        QCOMPARE(f.queue->uploadingCount(), 1);
        QCOMPARE(f.queue->footer(), QStringLiteral("Загружается 1 из 2"));
        QCOMPARE(footer.count(), 1);
        QVERIFY(f.queue->anyUploading());
        QCOMPARE(f.queue->readyIds(), QStringList{"f2"});

        // A late report for a finished upload changes nothing.
        changed.clear();
        f.jobs.at(1)->onProgress(0.9);
        QCOMPARE(changed.count(), 0);

        f.jobs.at(0)->finish(stored("f1", 1000));
        turn();
        QVERIFY(!f.queue->anyUploading());
        QCOMPARE(f.queue->footer(), QStringLiteral("Подпись можно написать ниже"));
        // f2 finished first, yet the ids follow the rows and not the order of finishing.
        QCOMPARE(f.queue->readyIds(), (QStringList{"f1", "f2"}));
        QVERIFY(f.notices->isEmpty());
    }

    void removingAbortsTheUpload()
    {
        Fixture f;
        f.queue->addFiles({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
        f.jobs.at(2)->finish(stored("f3", 1));
        turn();
        // Keys stay with an entry while row numbers shift, so the key shows that b.txt moved up to
        // row 0.
        const int second = f.role(1, Role::KeyRole).toInt();

        f.queue->remove(0);
        QVERIFY(f.jobs.at(0)->aborted);
        // The abort flag is set within remove(), but the upload's coroutine ends in the next turn.
        turn();
        QVERIFY(f.jobs.at(0)->ended);
        QCOMPARE(f.queue->count(), 2);
        QCOMPARE(f.role(0, Role::KeyRole).toInt(), second);
        // The removed upload's cancellation must not land as an error on the row that took its
        // place.
        for (int row = 0; row < f.queue->count(); ++row)
            QCOMPARE(f.role(row, Role::ErrorRole).toString(), QString());
        QCOMPARE(f.queue->uploadingCount(), 1);

        // A ready entry goes the same way; its finished upload has nothing left to abort.
        f.queue->remove(1);
        QCOMPARE(f.queue->readyIds(), QStringList());
        f.queue->remove(5); // no such row
        QCOMPARE(f.queue->count(), 1);
        QVERIFY(f.notices->isEmpty());
    }

    void failureStaysWithItsText_data()
    {
        QTest::addColumn<FakeJob::End>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("service refusal")
            << FakeJob::End::failedApi << QStringLiteral("Файл больше 500 МБ");
        QTest::newRow("other failure") << FakeJob::End::failedOther << QStringLiteral("диск");
        // Nobody cancelled it: it must not stay "uploading" and block every send.
        QTest::newRow("cancellation nobody asked for")
            << FakeJob::End::cancelled << UploadCancelled::text();
    }
    void failureStaysWithItsText()
    {
        QFETCH(FakeJob::End, how);
        QFETCH(QString, text);
        Fixture f;
        f.queue->addFiles({{"bad.png", "x"}, {"good.txt", "y"}});
        // The later row settles first, so results matched by order of finishing would land on the
        // wrong rows.
        f.jobs.at(1)->finish(stored("ok", 1));
        f.jobs.at(0)->fail(how, text);
        turn();
        QCOMPARE(f.queue->count(), 2);
        QCOMPARE(f.role(0, Role::StateRole).toString(), QStringLiteral("failed"));
        QCOMPARE(f.role(0, Role::ErrorRole).toString(), text);
        // The detail text gives way to the error once an entry has failed.
        QCOMPARE(f.role(0, Role::DetailRole).toString(), text);
        QCOMPARE(f.queue->readyIds(), QStringList{"ok"});
        QVERIFY(!f.queue->anyUploading());
        // The failed picture is still media for the toggle, but nothing media will be sent.
        QVERIFY(f.queue->anyMedia());
        QVERIFY(!f.queue->anyReadyMedia());
        QVERIFY(f.notices->isEmpty());
    }

    void tenAtMost()
    {
        Fixture f;
        QStringList paths;
        for (int i = 1; i <= 12; ++i)
            paths.append(f.file(QStringLiteral("f%1.txt").arg(i), "x"));
        // Twelve paths against a limit of ten: the first ten are queued in order and the last two
        // share one notice.
        f.queue->addPaths(paths);
        QCOMPARE(f.queue->count(), 10);
        QCOMPARE(f.role(9, Role::NameRole).toString(), QStringLiteral("f10.txt"));
        QCOMPARE(f.noticeTexts(), QStringList{"Не больше 10 вложений в одном сообщении"});
        QCOMPARE(f.focus->count(), 1);

        f.notices->clear();
        f.queue->addFiles({{"more.png", png(4, 4)}, {"again.png", png(4, 4)}});
        QCOMPARE(f.queue->count(), 10);
        QCOMPARE(f.noticeTexts(), QStringList{"Не больше 10 вложений в одном сообщении"});
        QCOMPARE(f.focus->count(), 2);
        // Still the first ten jobs: files turned away at the limit start no upload.
        QCOMPARE(f.jobs.size(), 10);
    }

    void sizeLimit()
    {
        Fixture f;
        // 600,000,000 bytes is about 572 MiB, over the limit; its refusal does not stop the next
        // path.
        const QString big = f.sparse("big.iso", 600'000'000);
        const QString limit = f.sparse("limit.bin", AttachmentQueue::kMaxFileBytes);
        f.queue->addPaths({big, limit});
        QCOMPARE(f.noticeTexts(), QStringList{"«big.iso» больше 500 МБ"});
        QCOMPARE(f.queue->count(), 1);
        QCOMPARE(f.role(0, Role::NameRole).toString(), QStringLiteral("limit.bin"));
        // The limit is inclusive: a file of exactly kMaxFileBytes is taken.
        QCOMPARE(f.jobs.at(0)->source.size, AttachmentQueue::kMaxFileBytes);
        QCOMPARE(f.role(0, Role::DetailRole).toString(), QStringLiteral("0 Б из 500 МБ"));
    }

    void previews_data()
    {
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("preview"); // empty: none
        // Readers stop at the image's end, so padding makes a big file of a small picture.
        QByteArray huge = png(40, 20);
        huge.append(QByteArray(9 * 1024 * 1024, '\0'));
        for (const bool onDisk : {true, false}) {
            const char *from = onDisk ? "disk" : "memory";
            // 600 x 200 is halved to fit 300 across, which keeps the shape: 300 x 100.
            QTest::addRow("%s: wide picture is decoded at 300", from)
                << onDisk << "wide.png" << png(600, 200) << QSize(300, 100);
            // The capitals in the extension also show that case does not matter.
            QTest::addRow("%s: small picture is not enlarged", from)
                << onDisk << "small.PNG" << png(120, 80) << QSize(120, 80);
            // The content would decode; the size in bytes is what rules the preview out.
            QTest::addRow("%s: 9 MiB picture has none", from)
                << onDisk << "huge.png" << huge << QSize();
            // The bytes are a valid PNG, so it is the name that rules this one out.
            QTest::addRow("%s: not an image name", from)
                << onDisk << "picture.dat" << png(40, 20) << QSize();
            // The reverse case: an image name over bytes that do not decode. It is still queued,
            // without a notice.
            QTest::addRow("%s: broken picture", from)
                << onDisk << "broken.jpg" << QByteArray("not a picture") << QSize();
        }
    }
    void previews()
    {
        QFETCH(bool, onDisk);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, preview);
        Fixture f;
        if (onDisk)
            f.queue->addPaths({f.file(name, bytes)});
        else
            f.queue->addFiles({{name, bytes}});
        QCOMPARE(f.queue->count(), 1);
        // An empty size stands for no preview; the flag and the image itself must agree on it.
        QCOMPARE(f.role(0, Role::HasPreviewRole).toBool(), !preview.isEmpty());
        const QImage shown = f.role(0, Role::PreviewRole).value<QImage>();
        QCOMPARE(shown.isNull(), preview.isEmpty());
        if (!preview.isEmpty())
            QCOMPARE(shown.size(), preview);
        // The size is that of the given bytes, padding included, not of the decoded picture.
        QCOMPARE(f.role(0, Role::SizeRole).toLongLong(), qint64(bytes.size()));
        QCOMPARE(f.jobs.at(0)->source.fromDisk(), onDisk);
        QVERIFY(f.notices->isEmpty());
    }

    void onlyRegularFilesByTheirOwnName()
    {
        Fixture f;
        const QString report = f.file("deep/inside/report.pdf", "%PDF");
        const QString folder = f.dir.filePath("deep");
        // The missing file and the folder are skipped without a notice, and the report after them
        // is still queued.
        QStringList paths{f.dir.filePath("missing.txt"), folder, report};
#ifdef Q_OS_UNIX
        // Opening a pipe for reading would wait for a writer for ever.
        const QString pipe = f.dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        paths.append(pipe);
#endif
        f.queue->addPaths(paths);
        QCOMPARE(f.queue->count(), 1);
        QCOMPARE(f.role(0, Role::NameRole).toString(), QStringLiteral("report.pdf"));
        QCOMPARE(f.jobs.at(0)->source.name, QStringLiteral("report.pdf"));
        // The name drops the folders, while the source keeps the absolute path for reading.
        QCOMPARE(f.jobs.at(0)->source.path, QFileInfo(report).absoluteFilePath());
        QVERIFY(f.notices->isEmpty());
        QCOMPARE(f.focus->count(), 1);

        // Nothing queued still gives the field its focus back.
        f.queue->addPaths({folder});
        QCOMPARE(f.focus->count(), 2);
    }

    void unreadableFile()
    {
#ifdef Q_OS_UNIX
        Fixture f;
        const QString secret = f.file("secret.txt", "x");
        QFile::setPermissions(secret, QFileDevice::Permissions());
        QFile probe(secret);
        // Root can read the file in spite of its permissions, and then the refusal cannot be
        // tested.
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("permissions do not bind this user");
        const QString next = f.file("next.txt", "y");
        f.queue->addPaths({secret, next});
        QCOMPARE(f.notices->count(), 1);
        // Just the start is compared, because the reason after the colon may differ between
        // systems.
        QVERIFY2(f.noticeTexts().front().startsWith("Не удалось прочитать «secret.txt»: "),
                 qPrintable(f.noticeTexts().front()));
        QCOMPARE(f.queue->count(), 1);
        QCOMPARE(f.role(0, Role::NameRole).toString(), QStringLiteral("next.txt"));
#else
        QSKIP("needs POSIX permissions");
#endif
    }

    void kindsAndPoster()
    {
        Fixture f;
        QSignalSpy media(f.queue.get(), &AttachmentQueue::anyMediaChanged);
        f.queue->addFiles({{"notes.txt", "n"}});
        QVERIFY(!f.queue->anyMedia());
        f.queue->addFiles({{"clip.MP4", "v"}});
        QVERIFY(f.queue->anyMedia());
        // Signalled once: adding notes.txt left the value false, and only the clip changed it.
        QCOMPARE(media.count(), 1);
        QVERIFY(f.role(1, Role::IsVideoRole).toBool());
        QVERIFY(!f.role(1, Role::IsImageRole).toBool());
        QCOMPARE(f.role(1, Role::PosterIdRole).toString(), QString());

        Attachment video = stored("v1", 5000, "video/mp4");
        video.width = 640;
        video.height = 360;
        f.jobs.at(1)->finish(video);
        turn();
        // The poster is named by the stored file's id, so it is empty until the upload has
        // finished.
        QCOMPARE(f.role(1, Role::PosterIdRole).toString(), QStringLiteral("v1"));
        QVERIFY(f.queue->anyReadyMedia());

        // Removing the last media entry turns the value back, which makes the second signal.
        f.queue->remove(1);
        QVERIFY(!f.queue->anyMedia());
        QCOMPARE(media.count(), 2);
    }

    void clearTakeAndRestore()
    {
        Fixture f;
        f.queue->addFiles({{"a.png", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
        f.jobs.at(0)->finish(stored("fa", 1));
        f.jobs.at(1)->fail(FakeJob::End::failedApi, "нет");
        turn();

        // A send takes everything, failed entries included, and cancels nothing.
        QCOMPARE(f.queue->uploadingCount(), 1);
        f.jobs.at(2)->finish(stored("fc", 1));
        turn();
        // Two uploads succeeded and one failed; all three leave the queue in row order.
        const QList<AttachmentQueue::Entry> taken = f.queue->takeAll();
        QCOMPARE(taken.size(), 3);
        QCOMPARE(f.queue->count(), 0);
        for (const AttachmentQueue::Entry &entry : taken)
            QVERIFY(!entry.cancel->cancelled());

        // The send failed: the entries come back as they were, once.
        QVERIFY(f.queue->restore(taken));
        QCOMPARE(f.queue->count(), 3);
        QCOMPARE(f.queue->readyIds(), (QStringList{"fa", "fc"}));
        QCOMPARE(f.role(1, Role::ErrorRole).toString(), QStringLiteral("нет"));
        // The key survives the round trip, so whatever refers to an entry by key still finds it.
        QCOMPARE(f.role(2, Role::KeyRole).toInt(), taken.at(2).key);
        // A second restore of the same entries is refused, so they cannot appear twice.
        QVERIFY(!f.queue->restore(taken));
        QCOMPARE(f.queue->count(), 3);

        // Keys stay unique after a restore.
        f.queue->addFiles({{"d.txt", "d"}});
        QSet<int> keys;
        for (int row = 0; row < f.queue->count(); ++row)
            keys.insert(f.role(row, Role::KeyRole).toInt());
        // Three restored keys and one new one; a repeat would shrink the set to 3.
        QCOMPARE(keys.size(), 4);

        // Another channel: everything still running is cancelled.
        f.queue->clear();
        QCOMPARE(f.queue->count(), 0);
        // Job 3 is d.txt, the only one of the four still running.
        QVERIFY(f.jobs.at(3)->aborted);
        turn();
        QVERIFY(f.jobs.at(3)->ended);
        QCOMPARE(f.queue->footer(), QStringLiteral("Подпись можно написать ниже"));
    }

    void destroyedWhileUploading()
    {
        Fixture f;
        f.queue->addFiles({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
        // Jobs 1 and 2 outlive the queue this way: one will succeed and the other fail after it is
        // gone, while job 0 ends by being cancelled.
        f.jobs.at(1)->ignoresCancel = true;
        f.jobs.at(2)->ignoresCancel = true;
        f.jobs.at(0)->onProgress(0.5);
        f.queue.reset();
        QVERIFY(f.jobs.at(0)->aborted);
        // Reports and results that arrive afterwards go nowhere.
        f.jobs.at(1)->onProgress(0.7);
        f.jobs.at(1)->finish(stored("late", 1));
        f.jobs.at(2)->fail(FakeJob::End::failedApi, "поздно");
        turn();
        // jobs holds the jobs apart from the queue, so their state can still be read here.
        for (const auto &job : f.jobs)
            QVERIFY(job->ended);
    }

    void uploadsToTheService()
    {
        devserver::DevServer server;
        server.store().passwordRounds = 100;
        devserver::seedDemo(server.store(), QStringLiteral("test-pass"));
        QVERIFY(server.start() != 0);
        // Declared before the queue that uploads through it, so it is destroyed after it.
        ApiClient api;
        api.setBaseUrl(server.baseUrl().toString());
        api.setToken(test::await(api.login("anna", "test-pass")).first);

        QTemporaryDir dir;
        const QString path = dir.filePath("report.pdf");
        {
            // The inner scope closes the file, so its 3000 bytes are flushed before the queue
            // reads it.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(3000, 'r'));
        }
        AttachmentQueue queue(AttachmentQueue::apiUploader(api));
        queue.addPaths({path});
        // One file from disk and one from memory, so both kinds of source go through the real
        // service.
        queue.addFiles({{"shot.png", png(30, 20)}});
        QTRY_VERIFY(!queue.anyUploading());
        const QStringList ids = queue.readyIds();
        QCOMPARE(ids.size(), 2);
        for (const QString &id : ids)
            QVERIFY2(ApiClient::isFileId(id), qPrintable(id));
        QCOMPARE(queue.entries().at(0).result->size, qint64(3000));
        QCOMPARE(queue.entries().at(0).result->filename, QStringLiteral("report.pdf"));
        QCOMPARE(queue.entries().at(1).result->filename, QStringLiteral("shot.png"));

        // The service's refusal is the entry's error, as the service words it.
        server.setMessageUploadLimit(1000);
        // 3000 bytes pass the queue's own limit but not the 1000 set on the service, so this
        // refusal comes from the upload.
        queue.addPaths({path});
        QTRY_VERIFY(!queue.anyUploading());
        QCOMPARE(queue.entries().at(2).state(), AttachmentQueue::State::failed);
        // The wording names 500 MB though the limit here is 1000 bytes: the text comes from the
        // service and is not worked out by the queue.
        QCOMPARE(*queue.entries().at(2).error, QStringLiteral("Файл больше 500 МБ"));
    }
};

QTEST_MAIN(TestAttachmentQueue)
#include "tst_attachment_queue.moc"
