// The updater: manifest check, streamed and hashed download, hand-over to the installer.

#include "update/updater.h"

#include "app_info.h"
#include "detach.h"
#include "log_text.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QUrlQuery>
#include <exception>

namespace orvell::update {

Q_LOGGING_CATEGORY(lcUpdate, "orvell.update")

namespace {

// Deleted from the event loop: a reply may finish (and end the task that owns it) from inside
// one of its own calls, such as abort().
struct LaterDeleter {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
// Owns a network object while its destruction waits for the event loop. The object therefore
// outlives the coroutine that held it for a moment, which is why handlers that use that
// coroutine's locals need a context object of their own.
template <typename T>
using LaterPtr = std::unique_ptr<T, LaterDeleter>;

// Both the limit of a reply's read buffer and the largest piece read at once, so an installer is
// not gathered whole in memory.
constexpr qint64 kChunk = 256 * 1024;

int statusOf(const QNetworkReply &reply)
{
    // 0 when no HTTP answer arrived, because the attribute is then missing and converts to 0.
    // Callers use this to tell a network failure from an error answer.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Redirects are not followed: the manifest and the installer come from the service's own
// download area and nowhere it may point to.
QNetworkRequest requestFor(const QUrl &url)
{
    QNetworkRequest request(url);
    // A redirect thus finishes as an ordinary answer with its 3xx status, which check() and
    // download() both treat as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Stops the reply from the event loop rather than from inside a handler of its own signals.
void abortLater(QNetworkReply *reply)
{
    // The queued call belongs to the reply, so it is dropped if the reply is deleted first.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

} // namespace

// Without a launcher of its own the updater takes the platform's. The timer is only set up here;
// nothing runs before start().
Updater::Updater(Callbacks callbacks, std::unique_ptr<UpdateLauncher> launcher, QObject *parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
    , m_launcher(launcher ? std::move(launcher) : platformLauncher())
    , m_downloadFolder(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
{
    m_timer.setInterval(kCheckInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { detach(discardResult(), "update check"); });
}

Updater::~Updater() = default;

QCoro::Task<void> Updater::discardResult()
{
    // The returned release is not needed by a background check: the outcome is in the members, and
    // changed() announces it.
    co_await check();
}

void Updater::setCurrentVersion(const QString &appVersion)
{
    m_currentVersion = currentVersionOf(appVersion);
    emit changed();
}

void Updater::start()
{
    // Must come before the first check, which gives up when the version is empty.
    setCurrentVersion(appVersion());
    detach(discardResult(), "update check");
    // The timer first fires after a full interval, hence the separate check above.
    m_timer.start();
}

// Fetches the manifest and compares its version with the running one. A failed check sets
// m_checkError but leaves the release and the phase alone, so an update found earlier stays on
// offer. After the await the updater may be gone, so members are touched again only once self has
// been tested.
QCoro::Task<std::optional<Release>> Updater::check()
{
    if (busy())
        co_return m_release;
    if (m_currentVersion.isEmpty()) {
        m_checkError = QString::fromUtf8(kVersionUnknownText);
        emit changed();
        co_return std::nullopt;
    }

    // Without the callback the address is empty, and originAllowed() refuses it like any other
    // address without a host.
    const QUrl base(m_callbacks.serverBase ? m_callbacks.serverBase() : QString());
    if (!originAllowed(base)) {
        // Tells a usable http address on another machine, where the user learns that https is
        // needed, from one that cannot be used at all.
        const bool plainHttp =
            base.isValid() && !base.host().isEmpty() &&
            base.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
        if (plainHttp) {
            m_checkError = QString::fromUtf8(kInsecureCheckText);
        } else {
            qCWarning(lcUpdate).noquote() << "update check: no usable server address";
            m_checkError = QString::fromUtf8(kUnreachableText);
        }
        emit changed();
        co_return std::nullopt;
    }

    QPointer<Updater> self(this);
    std::optional<Release> found;
    QString failure;
    int status = 0;
    try {
        QUrl url = manifestUrl(base);
        QUrlQuery query;
        // The current time in milliseconds makes the address differ from one check to the next, so
        // a cache on the way does not answer with an old manifest. The two headers ask for the
        // same.
        query.addQueryItem(QStringLiteral("_"),
                           QString::number(QDateTime::currentMSecsSinceEpoch()));
        url.setQuery(query);
        QNetworkRequest request = requestFor(url);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");

        LaterPtr<QNetworkAccessManager> http(new QNetworkAccessManager);
        LaterPtr<QNetworkReply> reply(http->get(request));
        reply->setReadBufferSize(kChunk);
        // The handlers below capture locals by reference, while the reply is deleted later than
        // those locals. Destroying the context cuts the connections before the reply could call
        // into them.
        QObject context; // the connections end with this run
        bool timedOut = false;
        bool tooLarge = false;
        QByteArray body;
        // Limits the whole exchange, however steadily data trickles in; the transfer timeout used
        // for the installer limits only the silence.
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &context, [&] {
            timedOut = true;
            abortLater(reply.get());
        });
        connect(reply.get(), &QNetworkReply::readyRead, &context, [&] {
            if (tooLarge)
                return;
            // Reading here also empties the limited buffer, without which the transfer would
            // stall. The size is tested after the append, so the body can pass the limit by one
            // read before the abort.
            body += reply->readAll();
            if (body.size() > kManifestLimit) {
                tooLarge = true;
                abortLater(reply.get());
            }
        });
        deadline.start(kManifestTimeout);
        co_await reply.get();
        deadline.stop();
        // Picks up what came without a further readyRead. An aborted reply is closed and is not
        // read.
        if (!tooLarge && reply->isOpen())
            body += reply->readAll();

        status = statusOf(*reply);
        // Our own aborts are tested first: they too end in a reply error, and a reply cut off by
        // the deadline may already carry status 200 with half a body. An answer with another
        // status leaves failure empty and is reported by its number further down.
        if (timedOut)
            failure = QStringLiteral("no answer in time");
        else if (tooLarge || body.size() > kManifestLimit)
            failure = QStringLiteral("the manifest is larger than allowed");
        else if (status == 0)
            failure = reply->errorString();
        else if (status == 200) {
            QString error;
            found = decodeManifest(body, &error);
            if (!found)
                failure = QStringLiteral("bad manifest: ") + error;
            else
                found->url = downloadUrl(base, found->file);
        }
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return std::nullopt;

    if (failure.isEmpty() && status != 200) {
        m_checkError = httpStatusCheckText(status);
        emit changed();
        co_return std::nullopt;
    }
    if (!failure.isEmpty()) {
        // The exact reason goes to the log; the user sees one general text.
        qCWarning(lcUpdate).noquote() << "update check: " + failure;
        m_checkError = QString::fromUtf8(kUnreachableText);
        emit changed();
        co_return std::nullopt;
    }
    m_checkError.clear();
    // An install started meanwhile keeps the release it is installing.
    if (busy()) {
        emit changed();
        co_return m_release;
    }
    // Past the returns above, found holds a release. Only a strictly newer one is offered: with
    // 1.4.2 running, a manifest naming 1.4.2 or 1.4.1 ends in the branch below.
    if (compare(found->version, m_currentVersion) > 0) {
        m_release = found;
        m_phase = Phase::available;
        emit changed();
        co_return found;
    }
    // The service no longer offers anything newer, so an earlier offer or failed attempt is
    // withdrawn together with its text.
    m_release.reset();
    if (m_phase == Phase::available || m_phase == Phase::failed)
        m_phase = Phase::idle;
    m_error.clear();
    emit changed();
    co_return std::nullopt;
}

// Downloads, verifies and starts the installer, then asks the client to quit. Each failure goes
// through fail(), which keeps the release, so that calling this again retries it.
QCoro::Task<void> Updater::install()
{
    if (!m_release || busy())
        co_return;
    // A copy, because m_release may change while this coroutine is suspended.
    const Release release = *m_release;
    // Set before the first await, so that a call arriving during the download already meets the
    // new phase.
    m_phase = Phase::downloading;
    m_progress = 0.0;
    m_error.clear();
    emit changed();

    // The release was found over an allowed origin; the address is checked again all the same,
    // since nothing may be run from anywhere else.
    if (!originAllowed(release.url) || !isBareFileName(release.file)) {
        fail(QString::fromUtf8(kInsecureInstallReason));
        co_return;
    }

    QPointer<Updater> self(this);
    // The name is built from the version, not taken from the manifest's file name, so the manifest
    // does not choose what is written on disk.
    const QString path =
        QDir(m_downloadFolder).filePath(installerFileName(release.version, hostPlatform()));
    QString failure;
    try {
        failure = co_await download(release, path);
    } catch (...) {
        failure = exceptionText(std::current_exception());
        // An exception skips the cleanup at the end of download(), so the partial file is removed
        // here.
        QFile::remove(path);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        fail(failure);
        co_return;
    }

    m_phase = Phase::installing;
    emit changed();
    if (m_callbacks.beforeInstall) {
        try {
            co_await m_callbacks.beforeInstall();
        } catch (...) {
            // Leaving voice and removing the tray are best effort; the update goes on.
            qCWarning(lcUpdate).noquote()
                << "before install: " + exceptionText(std::current_exception());
        }
        if (!self)
            co_return;
    }

    // On success the file stays, since the installer still has to read it, and the phase stays
    // installing until the client quits.
    if (m_launcher && m_launcher->launch(path)) {
        if (m_callbacks.quit)
            m_callbacks.quit();
        co_return;
    }

    qCWarning(lcUpdate).noquote() << "the installer could not be started:" << path;
    QFile::remove(path);
    // The tray is gone by now; without it back a hidden window could not be reached again.
    if (m_callbacks.afterFailedInstall) {
        try {
            co_await m_callbacks.afterFailedInstall();
        } catch (...) {
            qCWarning(lcUpdate).noquote()
                << "after failed install: " + exceptionText(std::current_exception());
        }
        if (!self)
            co_return;
    }
    fail(QString::fromUtf8(kLaunchFailedReason));
}

// Streams the installer to `path`, hashing each chunk on the way; the file never stays behind
// when this fails. Returns the reason of a failure, or nothing.
QCoro::Task<QString> Updater::download(Release release, QString path)
{
    // A leftover, or a link someone else put there: removed, never written through.
    QFile::remove(path);
    QFile file(path);
    // NewOnly makes the open fail if something has appeared at the path since the removal, instead
    // of writing into it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        co_return QStringLiteral("не удалось создать файл обновления: ") + file.errorString();

    QPointer<Updater> self(this);
    QNetworkRequest request = requestFor(release.url);
    // Aborts when no data moves for this long. A slow download that keeps moving is not cut off,
    // which a fixed deadline would do.
    request.setTransferTimeout(int(kDownloadIdleTimeout.count()));
    LaterPtr<QNetworkAccessManager> http(new QNetworkAccessManager);
    LaterPtr<QNetworkReply> reply(http->get(request));
    reply->setReadBufferSize(kChunk);

    QObject context; // the connections end with this run
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    QString failure;
    // Drains the reply into the file and the hash. It runs on readyRead and once more after the
    // end, and does nothing once a failure is set, so the first reason is the one reported.
    const auto take = [&] {
        if (!failure.isEmpty() || !reply->isOpen() || statusOf(*reply) != 200)
            return; // an error answer is not written; its status decides at the end
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunk);
            if (chunk.isEmpty())
                break;
            received += chunk.size();
            // Tested before the write: with a declared size of 1000 and 900 bytes received, a
            // chunk of 200 makes 1100 and is not written. A size of 0 means unknown and skips the
            // test.
            if (release.size > 0 && received > release.size) {
                failure = QString::fromUtf8(kOversizeReason);
                abortLater(reply.get());
                return;
            }
            if (file.write(chunk) != chunk.size()) {
                failure =
                    QStringLiteral("не удалось записать файл обновления: ") + file.errorString();
                abortLater(reply.get());
                return;
            }
            // Hashed only after the full chunk was written, so the digest covers exactly the bytes
            // handed to the file.
            hash.addData(chunk);
        }
        // The updater may be destroyed during the transfer; then only the progress report is
        // skipped.
        if (self) {
            self->m_progress = progressOf(received, release.size);
            emit self->changed();
        }
    };
    connect(reply.get(), &QNetworkReply::readyRead, &context, take);
    co_await reply.get();
    // Takes the bytes that arrived without a readyRead of their own; without this the tail could
    // be missing and the digest would not match.
    take();

    const int status = statusOf(*reply);
    if (failure.isEmpty()) {
        // The status comes before the reply's error because a redirect that is not followed is no
        // error to Qt. Status 0 falls through to the network error. A cancelled reply means the
        // idle timeout here, as the aborts made in take() have already set a failure.
        if (status != 0 && status != 200)
            failure = QStringLiteral("HTTP ") + QString::number(status);
        else if (reply->error() == QNetworkReply::OperationCanceledError)
            failure = QStringLiteral("сервер перестал отвечать");
        else if (reply->error() != QNetworkReply::NoError)
            failure = reply->errorString();
        else if (!file.flush())
            failure = QStringLiteral("не удалось записать файл обновления: ") + file.errorString();
    }
    file.close();
    // The digest is of the received bytes, not of the file read back, which is why the flush above
    // has to succeed first. A file that came too short is caught here too.
    if (failure.isEmpty() && QString::fromLatin1(hash.result().toHex()) != release.sha256)
        failure = QString::fromUtf8(kDigestMismatchReason);
    if (!failure.isEmpty())
        file.remove();
    co_return failure;
}

void Updater::fail(const QString &reason)
{
    // The release is left in place: bannerShown() needs it to show the failure and its retry
    // button.
    m_phase = Phase::failed;
    m_error = installFailedText(reason);
    emit changed();
}

} // namespace orvell::update
