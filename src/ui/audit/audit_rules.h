#pragma once

// The audit log's rules: the sentence, icon and extra line of each entry, who acted, the time
// stamp, the filters of the drop-down, the page size and what the list shows below and instead
// of its rows.

#include "records/admin.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace orvell::audit {

// What one entry reads as.
struct AuditLine {
    QString icon; // a qrc URL
    QString sentence;
    std::optional<QString> extra;
    bool operator==(const AuditLine &) const = default;
};

// The icon, sentence and extra line of an entry; the first row of the table that matches
// decides.
AuditLine describeAudit(const AuditEntry &entry);

// A detail value as text: texts as they are, numbers in their usual decimal form, true and
// false as words, nothing for none.
QString detailText(const QJsonValue &value);

// The actor's display name, or "Удалённый пользователь" when the user no longer exists.
QString actorName(const AuditEntry &entry);
// The whole paragraph as one text: the actor part, a space and the sentence.
QString paragraph(const AuditEntry &entry);

// "Сегодня в 09:05" on the day of `now`, "Вчера в 09:05" on the calendar day before it (also
// across a change of the clocks), else "07.03.2026 09:05"; days and times in `zone`.
QString stamp(const QDateTime &t, const QDateTime &now, const QTimeZone &zone);
// The same in the system's local time.
QString stamp(const QDateTime &t, const QDateTime &now);

// A choice of the filter drop-down: its label and the action prefix sent to the service.
struct AuditFilter {
    QString label;
    QString prefix;
};
// In menu order; the first ("Все действия", "") is where the page starts.
const QList<AuditFilter> &filters();

// The service's page size: a page this long may have more after it.
inline constexpr int kPageSize = 50;
bool mayHaveMore(qsizetype pageLength);

// The last row of a list with entries: nothing, a spinner, "Показать ещё" or "Повторить".
QString footer(bool hasEntries, bool loading, bool hasMore, bool failed);
// What stands instead of an empty list: nothing (there are entries), a spinner, the error
// message or "Записей пока нет".
QString emptyState(bool hasEntries, bool loading, bool failed);

} // namespace orvell::audit

namespace orvell {

// The rules as QML reads them ("AuditRules").
class AuditRules : public QObject {
    Q_OBJECT
    // The drop-down's labels, in menu order.
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)

public:
    using QObject::QObject;

    static QStringList filterLabels();
};

} // namespace orvell
