#pragma once

// The attachments of the next message. A file starts uploading the moment it is queued and
// reports its progress to its own row only; a send takes the uploaded ids in queue order.
// Uploading is handed in, so the queue runs without a service in tests.

#include "api/api_client.h"
#include "api/upload_cancel.h"
#include "records/attachment.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace orvell {

// What an upload sends: a file streamed from disk, or bytes held in memory.
struct UploadSource {
    QString name;
    QString path; // empty: `bytes` is the file
    QByteArray bytes;
    qint64 size = 0;

    bool fromDisk() const { return !path.isEmpty(); }
};

class AttachmentQueue : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int uploadingCount READ uploadingCount NOTIFY uploadingCountChanged)
    // Whether the compress toggle is shown: an image or a video is queued.
    Q_PROPERTY(bool anyMedia READ anyMedia NOTIFY anyMediaChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY footerChanged)

public:
    static constexpr int kMaxEntries = 10;
    static constexpr qint64 kMaxFileBytes = 524'288'000;  // 500 MiB
    static constexpr qint64 kPreviewMaxBytes = 8'388'608; // 8 MiB
    static constexpr int kPreviewWidth = 300;

    // Uploads one file, reporting progress as a fraction; a cancelled token ends it with
    // UploadCancelled, any other failure with ApiException or another std::exception.
    using Uploader = std::function<QCoro::Task<Attachment>(
        const UploadSource &source, ProgressFn onProgress, UploadCancelPtr cancel)>;
    // Streams files on disk with uploadStream() and sends in-memory ones with upload().
    static Uploader apiUploader(ApiClient &api);

    enum class State { uploading, ready, failed };

    struct Entry {
        int key = 0; // stable while the entry lives, never reused by this queue
        UploadSource source;
        QImage preview; // null: no local thumbnail
        UploadCancelPtr cancel;
        double progress = 0;
        std::optional<Attachment> result;
        std::optional<QString> error;

        const QString &name() const { return source.name; }
        qint64 size() const { return source.size; }
        State state() const;
        // The line under the name on the card.
        QString detail() const;
    };

    enum Role {
        KeyRole = Qt::UserRole + 1,
        NameRole,
        SizeRole,
        ProgressRole,
        StateRole, // "uploading", "ready" or "failed"
        ErrorRole,
        HasPreviewRole,
        PreviewRole, // QImage
        IsVideoRole,
        IsImageRole,
        PosterIdRole, // the uploaded file's poster, or empty
        DetailRole,
    };

    explicit AttachmentQueue(QObject *parent = nullptr);
    explicit AttachmentQueue(Uploader uploader, QObject *parent = nullptr);
    // Cancels the uploads still running: their results would be for nobody.
    ~AttachmentQueue() override;

    // Must be set before anything is queued.
    void setUploader(Uploader uploader) { m_uploader = std::move(uploader); }

    // Queues files on disk (dropped, pasted as a list, chosen in the file dialog). Only regular
    // files are taken; each refusal is a notice(). Once the queue is full the rest of the list
    // is dropped with one notice, not one per file. Then asks for the field's focus.
    void addPaths(const QStringList &paths);
    // Queues in-memory files (pasted images), with the same limits; then asks for the focus.
    void addFiles(const QList<std::pair<QString, QByteArray>> &files);

    // The card's remove action: cancels the upload, then drops the entry.
    Q_INVOKABLE void remove(int row);
    // Cancels and drops everything (another channel was opened).
    void clear();
    // Empties the queue without cancelling anything, for a send; meant for entries that are
    // no longer uploading (an upload still running would not find its entry again).
    QList<Entry> takeAll();
    // Puts taken entries back after a failed send, only into an empty queue; false otherwise.
    bool restore(QList<Entry> entries);

    const QList<Entry> &entries() const { return m_entries; }
    int count() const { return static_cast<int>(m_entries.size()); }
    int uploadingCount() const;
    bool anyUploading() const { return uploadingCount() > 0; }
    // The attachment ids of the ready entries, in queue order; failed ones are never sent.
    QStringList readyIds() const;
    bool anyReadyMedia() const;
    bool anyMedia() const;
    QString footer() const;

    static QString tooManyText(); // "Не больше 10 вложений в одном сообщении"
    static QString tooLargeText(const QString &name); // "«name» больше 500 МБ"
    static QString unreadableText(const QString &name, const QString &error);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void uploadingCountChanged();
    void anyMediaChanged();
    void footerChanged();
    // A snack-bar text.
    void notice(const QString &text);
    void focusRequested();

private:
    // Appends the entry and starts its upload; false (and nothing queued) when full.
    bool enqueue(UploadSource source, QImage preview);
    QCoro::Task<void> upload(int key, UploadSource source, UploadCancelPtr cancel);
    void setProgress(int key, double fraction);
    void settle(int key, std::optional<Attachment> result, std::optional<QString> error);
    int rowOf(int key) const;
    // Emits the change signals of the totals that changed.
    void refreshTotals();

    Uploader m_uploader;
    QList<Entry> m_entries;
    int m_nextKey = 0;
    // Uploads hold a weak share: once it is gone, the queue is being destroyed and a late
    // result or progress report touches nothing. (A QPointer would still be set while the
    // destructor's cancellations run.)
    std::shared_ptr<bool> m_life = std::make_shared<bool>(true);

    int m_shownCount = 0;
    int m_shownUploading = 0;
    bool m_shownAnyMedia = false;
    QString m_shownFooter;
};

} // namespace orvell
