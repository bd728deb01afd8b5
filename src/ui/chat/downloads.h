#pragma once

// Attachments being saved to disk: one download per attachment id at a time, with its progress
// for the file cards and its outcome as a text for a toast.

#include "records/attachment.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace orvell {

class ApiClient;

class Downloads : public QObject {
    Q_OBJECT
    // Attachment id → fraction done (0 to 1). A new map on every change, so that a binding
    // sees each one.
    Q_PROPERTY(QVariantMap active READ active NOTIFY changed)

public:
    // The process's downloads, which every card and the viewer share.
    static Downloads &instance();
    explicit Downloads(QObject *parent = nullptr);

    QVariantMap active() const { return m_active; }
    bool running(const QString &id) const { return m_active.contains(id); }
    // The last stored fraction; -1 when no download of that id runs.
    double progress(const QString &id) const;

    // Streams the attachment to `path` (through a part file beside it). Does nothing and
    // returns false while a download of the same id runs; otherwise returns whether the file
    // was saved and says so with finished().
    QCoro::Task<bool> save(ApiClient &api, Attachment attachment, QString path);

    static QString savedText();                      // "Файл сохранён"
    static QString failedText(const QString &error); // "Не удалось скачать: …"

signals:
    void changed();
    // After the id's entry is gone; `text` is ready for a toast.
    void finished(const QString &id, bool ok, const QString &text);

private:
    void store(const QString &id, double fraction);
    void drop(const QString &id);

    QVariantMap m_active;
};

} // namespace orvell
