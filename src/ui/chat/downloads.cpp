#include "downloads.h"

#include "api/api_client.h"
#include "attachment_rules.h"

#include <QPointer>

namespace orvell {

Downloads &Downloads::instance()
{
    static Downloads downloads;
    return downloads;
}

Downloads::Downloads(QObject *parent)
    : QObject(parent)
{}

double Downloads::progress(const QString &id) const
{
    const auto found = m_active.constFind(id);
    return found == m_active.constEnd() ? -1.0 : found->toDouble();
}

QString Downloads::savedText()
{
    return QStringLiteral("Файл сохранён");
}

QString Downloads::failedText(const QString &error)
{
    return QStringLiteral("Не удалось скачать: ") + error;
}

// The map is shared by value: whoever read it before keeps what they read, and changed()
// hands out the new one.
void Downloads::store(const QString &id, double fraction)
{
    m_active.insert(id, fraction);
    emit changed();
}

void Downloads::drop(const QString &id)
{
    if (m_active.remove(id) > 0)
        emit changed();
}

QCoro::Task<bool> Downloads::save(ApiClient &api, Attachment attachment, QString path)
{
    const QString id = attachment.id;
    if (running(id))
        co_return false;
    store(id, 0);
    // Reports come while the transfer runs; this object may be gone by then only in tests,
    // which own their instances.
    QPointer<Downloads> self(this);
    const auto onProgress = [self, id](double fraction) {
        if (self && self->running(id) &&
            attachments::progressWorthStoring(self->progress(id), fraction))
            self->store(id, fraction);
    };
    bool ok = false;
    QString text;
    try {
        co_await api.downloadTo(id, path, onProgress);
        ok = true;
        text = savedText();
    } catch (const ApiException &e) {
        text = failedText(e.message());
    } catch (const std::exception &e) {
        text = failedText(QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return ok;
    drop(id);
    emit finished(id, ok, text);
    co_return ok;
}

} // namespace orvell
