#include "files/media_cache.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "records/attachment.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <coroutine>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace orvell {

namespace {

Q_LOGGING_CATEGORY(lcMedia, "orvell.media")

const QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions kShared = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteOther | QFileDevice::ExeOther;

const char *const kDownloadFailed = "Не удалось скачать файл";

ApiException downloadFailed()
{
    return ApiException(0, QString::fromUtf8(kDownloadFailed));
}

// The outcome of one download, shared by every caller that asked for the same id meanwhile.
struct Pending {
    bool done = false;
    QString path;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        // Taken out first: a resumed waiter may end and drop its share of this object.
        const auto resumed = std::move(waiters);
        for (std::coroutine_handle<> waiter : resumed)
            waiter.resume();
    }
};

struct PendingAwaiter {
    std::shared_ptr<Pending> pending;

    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> waiter) { pending->waiters.push_back(waiter); }
    QString await_resume() const
    {
        if (pending->error)
            std::rethrow_exception(pending->error);
        return pending->path;
    }
};

std::map<QString, std::shared_ptr<Pending>> &inFlight()
{
    static std::map<QString, std::shared_ptr<Pending>> table;
    return table;
}

bool reusable(const QString &path, qint64 expectedSize)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return expectedSize > 0 ? info.size() == expectedSize : info.size() > 0;
}

QCoro::Task<QString> fetch(ApiClient &api, Attachment attachment)
{
    const QString path = MediaCache::pathFor(attachment);
    if (path.isEmpty())
        throw downloadFailed(); // no safe folder to keep it in
    if (reusable(path, attachment.size))
        co_return path;
    // Streamed to disk, not held in memory: a video may be hundreds of megabytes. The download
    // writes under a unique name beside the target and renames it into place, so the target is
    // always absent or complete, even with several instances sharing the folder.
    co_await api.downloadTo(attachment.id, path);
    co_return path;
}

} // namespace

QString MediaCache::directory()
{
    static const QString dir = [] {
        const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                 .filePath(QStringLiteral("orvell_media"));
        return preparePrivateFolder(path) ? path : QString();
    }();
    return dir;
}

bool MediaCache::preparePrivateFolder(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A folder made here is private from the first moment and needs no further look.
    if (QDir().mkdir(path, kPrivateFolder))
        return true;
    const QFileInfo info(path);
    if (!info.isDir()) {
        qCWarning(lcMedia) << "media cache folder refused: not a folder:" << path;
        return false;
    }
#if defined(Q_OS_UNIX)
    // Whoever owns the folder could have put files of the expected size into it.
    if (info.ownerId() != ::geteuid()) {
        qCWarning(lcMedia) << "media cache folder refused: owned by user" << info.ownerId() << path;
        return false;
    }
    if (info.permissions() & kShared) {
        if (!QFile::setPermissions(path, kPrivateFolder)) {
            qCWarning(lcMedia) << "media cache folder refused: cannot be made private:" << path;
            return false;
        }
    }
#endif
    return true;
}

QString MediaCache::extensionFor(const QString &contentType)
{
    if (contentType == QLatin1String("video/mp4"))
        return QStringLiteral(".mp4");
    if (contentType == QLatin1String("video/webm"))
        return QStringLiteral(".webm");
    if (contentType == QLatin1String("video/quicktime"))
        return QStringLiteral(".mov");
    if (contentType == QLatin1String("audio/mp4"))
        return QStringLiteral(".m4a");
    return {};
}

QString MediaCache::pathFor(const Attachment &attachment)
{
    // Only a real file id may name a file here: anything else could lead out of the folder.
    if (!ApiClient::isFileId(attachment.id) || directory().isEmpty())
        return {};
    return QDir(directory()).filePath(attachment.id + extensionFor(attachment.contentType));
}

QCoro::Task<QString> MediaCache::file(ApiClient &api, Attachment attachment)
{
    if (!ApiClient::isFileId(attachment.id))
        throw downloadFailed();

    auto &table = inFlight();
    if (const auto found = table.find(attachment.id); found != table.end()) {
        PendingAwaiter awaiter{found->second};
        co_return co_await awaiter;
    }

    auto pending = std::make_shared<Pending>();
    const QString id = attachment.id;
    table.emplace(id, pending);
    try {
        pending->path = co_await fetch(api, std::move(attachment));
    } catch (...) {
        pending->error = std::current_exception();
    }
    if (const auto entry = table.find(id); entry != table.end() && entry->second == pending)
        table.erase(entry);
    pending->finish();
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return pending->path;
}

NowPlaying &NowPlaying::instance()
{
    static NowPlaying *const nowPlaying = new NowPlaying; // lives as long as the process
    return *nowPlaying;
}

void NowPlaying::setPlayer(QObject *player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, &QObject::destroyed, this, nullptr);
    m_player = player;
    if (player)
        connect(player, &QObject::destroyed, this, &NowPlaying::playerChanged);
    emit playerChanged();
}

} // namespace orvell
