/*
 * Holds the files waiting to go with a message as a list model and uploads each one as soon as it
 * is added. A file passes the limits, gets a thumbnail if it is a small enough image, becomes a
 * row and starts a coroutine, which reports progress and the outcome back by the entry's key,
 * because rows may shift meanwhile. Every entry shares a cancel token with its upload, and m_life
 * tells a resumed coroutine whether the queue still exists. Each change to the rows or to an
 * entry's outcome ends in refreshTotals(), which signals only the totals that differ.
 */
#include "attachment_queue.h"

#include "api/api_exception.h"
#include "chat_format.h"
#include "composer_rules.h"
#include "detach.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvell {

namespace {

// The card's thumbnail: decoded straight at the card's width (never enlarged), so a large photo
// costs a small image. An undecodable file simply has none.
QImage previewOf(QIODevice *device)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // When the reader cannot tell the size in advance, no scaling is set and the image is decoded
    // as stored.
    if (stored.isValid() && !stored.isEmpty()) {
        // The width as shown: a photo turned by its orientation tag shows its stored height.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const int shownWidth = turned ? stored.height() : stored.width();
        if (shownWidth > AttachmentQueue::kPreviewWidth) {
            // The factor comes from the shown width but is applied to the stored size, because
            // scaling happens before the turn. For a card width of 200, a stored 4000 x 3000 photo
            // turned by 90 degrees is shown 3000 wide, so the factor is 1/15 and it is decoded at
            // 267 x 200, then turned to 200 x 267. The lower bound of 1 keeps a very flat image
            // from rounding to a height of 0.
            const double factor = double(AttachmentQueue::kPreviewWidth) / shownWidth;
            reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * factor))),
                                       std::max(1, int(std::lround(stored.height() * factor)))));
        }
    }
    return reader.read();
}

// The parameters are taken by value because the coroutine outlives the call that starts it.
// Exceptions leave through the task and are turned into the entry's outcome by
// AttachmentQueue::upload().
QCoro::Task<Attachment> uploadThrough(QPointer<ApiClient> api, UploadSource source,
                                      ProgressFn onProgress, UploadCancelPtr cancel)
{
    // Signed out meanwhile: there is nobody to upload for.
    if (!api)
        throw UploadCancelled();
    if (!source.fromDisk())
        co_return co_await api->upload(source.name, source.bytes, QStringLiteral("message"),
                                       std::move(onProgress), std::move(cancel));
    // Opened anew for the upload, since addPaths() closed its own handle and the file may have
    // gone or become unreadable since. The shared pointer lets the streaming request hold the file
    // too.
    auto file = std::make_shared<QFile>(source.path);
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error(
            AttachmentQueue::unreadableText(source.name, file->errorString()).toStdString());
    co_return co_await api->uploadStream(source.name, file, source.size, std::move(cancel),
                                         std::move(onProgress));
}

} // namespace

// The state is derived, not stored, so it cannot disagree with the outcome: an error comes first,
// then a result, and an entry with neither is still uploading.
AttachmentQueue::State AttachmentQueue::Entry::state() const
{
    if (error)
        return State::failed;
    if (result)
        return State::ready;
    return State::uploading;
}

QString AttachmentQueue::Entry::detail() const
{
    switch (state()) {
    case State::failed:
        return *error;
    case State::uploading:
        // The sent part is computed from the fraction: 2000 bytes at 0.25 gives 500 bytes of 2000.
        return formatBytes(std::llround(double(size()) * progress)) + QStringLiteral(" из ") +
               formatBytes(size());
    case State::ready:
        break;
    }
    // Only a ready entry gets here, so the result is present. The size is the one in the stored
    // attachment, not the local file's.
    return formatBytes(result->size);
}

AttachmentQueue::Uploader AttachmentQueue::apiUploader(ApiClient &api)
{
    // Not a coroutine itself: a lambda's captures die with the std::function, while the
    // coroutine below keeps its own copies.
    return [api = QPointer<ApiClient>(&api)](const UploadSource &source, ProgressFn onProgress,
                                             UploadCancelPtr cancel) {
        return uploadThrough(api, source, std::move(onProgress), std::move(cancel));
    };
}

// While the uploader is empty, calling it throws std::bad_function_call, which upload() catches,
// so the entry fails with a text.
AttachmentQueue::AttachmentQueue(QObject *parent)
    : AttachmentQueue(Uploader(), parent)
{}

// The footer shown at first is that of the empty queue, so refreshTotals() signals it only once
// the text differs.
AttachmentQueue::AttachmentQueue(Uploader uploader, QObject *parent)
    : QAbstractListModel(parent)
    , m_uploader(std::move(uploader))
    , m_shownFooter(footer())
{}

AttachmentQueue::~AttachmentQueue()
{
    // Must come before the cancellations: a cancelled upload may resume at once, and it then finds
    // the queue's life expired and leaves the members alone.
    m_life.reset();
    for (const Entry &entry : std::as_const(m_entries))
        entry.cancel->cancel();
}

QString AttachmentQueue::tooManyText()
{
    // The number is written into the text and has to change together with kMaxEntries.
    return QStringLiteral("Не больше 10 вложений в одном сообщении");
}

QString AttachmentQueue::tooLargeText(const QString &name)
{
    return u'«' + name + QStringLiteral("» больше 500 МБ");
}

QString AttachmentQueue::unreadableText(const QString &name, const QString &error)
{
    return QStringLiteral("Не удалось прочитать «") + name + QStringLiteral("»: ") + error;
}

// A file that is too large or unreadable gets a notice and the rest go on, while a full queue ends
// the loop with one notice for all the remaining paths. Focus is requested even if nothing was
// added.
void AttachmentQueue::addPaths(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Regular files only: a folder has nothing to send, and reading a pipe or a device
        // could block or never end.
        if (!info.exists() || !info.isFile())
            continue;
        const QString name = info.fileName();
        if (info.size() > kMaxFileBytes) {
            emit notice(tooLargeText(name));
            continue;
        }
        if (m_entries.size() >= kMaxEntries) {
            emit notice(tooManyText());
            break;
        }
        QFile file(info.absoluteFilePath());
        // Opening it now reports an unreadable file at once instead of adding a card that fails
        // later; the same handle then serves the thumbnail.
        if (!file.open(QIODevice::ReadOnly)) {
            emit notice(unreadableText(name, file.errorString()));
            continue;
        }
        QImage preview;
        // The name decides whether a thumbnail is tried, and the size limit bounds the decoding,
        // which happens right here during the call.
        if (composer::isImageName(name) && info.size() <= kPreviewMaxBytes)
            preview = previewOf(&file);
        file.close();
        enqueue({name, info.absoluteFilePath(), {}, info.size()}, std::move(preview));
    }
    emit focusRequested();
}

void AttachmentQueue::addFiles(const QList<std::pair<QString, QByteArray>> &files)
{
    for (const auto &[name, bytes] : files) {
        // The room is checked before the size here, so with a full queue even an oversized file
        // leads to the notice about the number.
        if (m_entries.size() >= kMaxEntries) {
            emit notice(tooManyText());
            break;
        }
        if (bytes.size() > kMaxFileBytes) {
            emit notice(tooLargeText(name));
            continue;
        }
        QImage preview;
        if (composer::isImageName(name) && bytes.size() <= kPreviewMaxBytes) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            preview = previewOf(&buffer);
        }
        enqueue({name, {}, bytes, bytes.size()}, std::move(preview));
    }
    emit focusRequested();
}

bool AttachmentQueue::enqueue(UploadSource source, QImage preview)
{
    if (m_entries.size() >= kMaxEntries)
        return false;
    Entry entry;
    // Keys only grow and are not reused, so a late report from a removed entry's upload cannot hit
    // a newer one.
    entry.key = ++m_nextKey;
    entry.source = std::move(source);
    entry.preview = std::move(preview);
    entry.cancel = std::make_shared<UploadCancel>();
    const int row = count();
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
    refreshTotals();
    // Started only after the row exists: the task runs at once up to its first suspension and may
    // already report progress or settle, which looks the entry up by key. It gets its own copies
    // of the source and the token, as the entry may be removed while it runs.
    detach(upload(entry.key, entry.source, entry.cancel), "attachment upload");
    return true;
}

QCoro::Task<void> AttachmentQueue::upload(int key, UploadSource source, UploadCancelPtr cancel)
{
    // A weak reference, so that the running upload can tell that the queue is gone without keeping
    // anything of it alive.
    const std::weak_ptr<bool> life = m_life;
    ProgressFn onProgress = [this, life, key](double fraction) {
        if (!life.expired())
            setProgress(key, fraction);
    };
    std::optional<Attachment> stored;
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        stored = co_await m_uploader(source, std::move(onProgress), cancel);
    } catch (const UploadCancelled &) {
        cancelled = true;
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // After the wait the queue may have been destroyed, so this test comes before any use of a
    // member; until here only locals are touched.
    if (life.expired())
        co_return;
    if (cancelled) {
        // Our own cancel: the entry is already gone or going. A cancellation nobody asked for
        // must not leave the entry uploading for ever, which would block every send.
        if (cancel->cancelled())
            co_return;
        failure = UploadCancelled::text();
    }
    settle(key, std::move(stored), std::move(failure));
}

void AttachmentQueue::setProgress(int key, double fraction)
{
    // The entry may have been removed since the upload began; its progress is then dropped.
    const int row = rowOf(key);
    if (row < 0)
        return;
    Entry &entry = m_entries[row];
    fraction = std::clamp(fraction, 0.0, 1.0);
    // A late report must not touch an entry that has settled, and a repeated fraction is not worth
    // a repaint.
    if (entry.state() != State::uploading || entry.progress == fraction)
        return;
    entry.progress = fraction;
    emit dataChanged(index(row), index(row), {ProgressRole, DetailRole});
}

// Ends an upload with either a result or an error; if both were given, the error would win. The
// detail text and the poster follow from the outcome, so their roles are reported too.
void AttachmentQueue::settle(int key, std::optional<Attachment> result,
                             std::optional<QString> error)
{
    const int row = rowOf(key);
    if (row < 0)
        return;
    Entry &entry = m_entries[row];
    if (error)
        entry.error = std::move(error);
    else
        entry.result = std::move(result);
    emit dataChanged(index(row), index(row), {StateRole, ErrorRole, DetailRole, PosterIdRole});
    refreshTotals();
}

void AttachmentQueue::remove(int row)
{
    if (row < 0 || row >= count())
        return;
    // The key is kept because the row number may no longer fit once the token has been cancelled.
    const int key = m_entries.at(row).key;
    m_entries.at(row).cancel->cancel();
    // Found again: the cancellation may have run code of its own.
    row = rowOf(key);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
    refreshTotals();
}

void AttachmentQueue::clear()
{
    if (m_entries.isEmpty())
        return;
    // The tokens are copied first: cancelling may run code that changes m_entries, which would
    // upset a loop over the list itself.
    QList<UploadCancelPtr> tokens;
    for (const Entry &entry : std::as_const(m_entries))
        tokens.append(entry.cancel);
    for (const UploadCancelPtr &token : tokens)
        token->cancel();
    // Checked again for the same reason: with no entries left, the range below would be 0 to -1,
    // which is not a valid one for the model.
    if (m_entries.isEmpty())
        return;
    beginRemoveRows({}, 0, count() - 1);
    m_entries.clear();
    endRemoveRows();
    refreshTotals();
}

// Hands the entries over with their outcomes and previews and leaves the queue empty. Unlike
// clear() it cancels nothing, and restore() can put the same entries back.
QList<AttachmentQueue::Entry> AttachmentQueue::takeAll()
{
    if (m_entries.isEmpty())
        return {};
    beginRemoveRows({}, 0, count() - 1);
    QList<Entry> taken = std::exchange(m_entries, {});
    endRemoveRows();
    refreshTotals();
    return taken;
}

bool AttachmentQueue::restore(QList<Entry> entries)
{
    // Entries already in the queue are not overwritten: the caller learns from false that nothing
    // was restored.
    if (!m_entries.isEmpty() || entries.isEmpty())
        return false;
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    // The range is inclusive, so three entries are rows 0 to 2; the early return above rules out
    // an empty one.
    beginInsertRows({}, 0, static_cast<int>(entries.size()) - 1);
    m_entries = std::move(entries);
    endInsertRows();
    refreshTotals();
    return true;
}

int AttachmentQueue::uploadingCount() const
{
    return static_cast<int>(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) {
        return e.state() == State::uploading;
    }));
}

// The ids come in the order of the rows; entries that failed or are still uploading are left out.
QStringList AttachmentQueue::readyIds() const
{
    QStringList ids;
    for (const Entry &entry : m_entries) {
        if (entry.state() == State::ready)
            ids.append(entry.result->id);
    }
    return ids;
}

// Media is judged by the file name alone, here and in anyMedia(); this one also requires a
// finished upload.
bool AttachmentQueue::anyReadyMedia() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) {
        return e.state() == State::ready && composer::isMediaName(e.name());
    });
}

bool AttachmentQueue::anyMedia() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [](const Entry &e) { return composer::isMediaName(e.name()); });
}

QString AttachmentQueue::footer() const
{
    return composer::stripFooter(uploadingCount(), count());
}

// Gives -1 for an entry that has gone, which callers take as a reason to do nothing. A plain
// search will do, as the queue holds at most kMaxEntries rows.
int AttachmentQueue::rowOf(int key) const
{
    for (int row = 0; row < count(); ++row) {
        if (m_entries.at(row).key == key)
            return row;
    }
    return -1;
}

// Compares the totals with those last announced. Adding a non-media file to an empty queue moves
// the count and the uploading count from 0 to 1, while anyMedia stays false and is not signalled.
// It runs after the row change is complete, so slots see a consistent model, and each value is
// stored before its signal.
void AttachmentQueue::refreshTotals()
{
    const int entries = count();
    const int uploading = uploadingCount();
    const bool media = anyMedia();
    const QString text = footer();
    if (entries != m_shownCount) {
        m_shownCount = entries;
        emit countChanged();
    }
    if (uploading != m_shownUploading) {
        m_shownUploading = uploading;
        emit uploadingCountChanged();
    }
    if (media != m_shownAnyMedia) {
        m_shownAnyMedia = media;
        emit anyMediaChanged();
    }
    if (text != m_shownFooter) {
        m_shownFooter = text;
        emit footerChanged();
    }
}

int AttachmentQueue::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant AttachmentQueue::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case KeyRole:
        return entry.key;
    case NameRole:
        return entry.name();
    case SizeRole:
        return entry.size();
    case ProgressRole:
        return entry.progress;
    case StateRole:
        switch (entry.state()) {
        case State::uploading:
            return QStringLiteral("uploading");
        case State::ready:
            return QStringLiteral("ready");
        case State::failed:
            return QStringLiteral("failed");
        }
        return {};
    case ErrorRole:
        return entry.error.value_or(QString());
    case HasPreviewRole:
        return !entry.preview.isNull();
    case PreviewRole:
        return entry.preview;
    case IsVideoRole:
        return composer::isVideoName(entry.name());
    case IsImageRole:
        return composer::isImageName(entry.name());
    case PosterIdRole:
        // Empty until the upload is ready, and afterwards too when the stored attachment has no
        // poster.
        return entry.result && entry.result->hasPoster() ? entry.result->id : QString();
    case DetailRole:
        return entry.detail();
    default:
        return {};
    }
}

QHash<int, QByteArray> AttachmentQueue::roleNames() const
{
    // QML delegates read the roles by these names, so renaming one here breaks the bindings that
    // use it.
    return {{KeyRole, "key"},
            {NameRole, "name"},
            {SizeRole, "size"},
            {ProgressRole, "progress"},
            {StateRole, "state"},
            {ErrorRole, "error"},
            {HasPreviewRole, "hasPreview"},
            {PreviewRole, "preview"},
            {IsVideoRole, "isVideo"},
            {IsImageRole, "isImage"},
            {PosterIdRole, "posterId"},
            {DetailRole, "detail"}};
}

} // namespace orvell
