#pragma once

// The chat's shared texts about time and counts: message stamps, day dividers, the count words
// of the new-messages bar and the typing line. Local time is that of an injected zone, so that
// day boundaries can be tested anywhere.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <chrono>

namespace orvell::chatformat {

// Padded to two digits: 7 -> "07".
QString two(int n);
// "09:05" in the zone.
QString time(const QDateTime &t, const QTimeZone &zone);
bool sameDay(const QDateTime &a, const QDateTime &b, const QTimeZone &zone);
// "Сегодня в 09:05", "Вчера в 09:05" (the previous calendar day, also across a change of the
// clocks) or "07.03.2026 09:05".
QString stamp(const QDateTime &t, const QDateTime &now, const QTimeZone &zone);
// "7 марта 2026 г."
QString dayTitle(const QDateTime &t, const QTimeZone &zone);
// The word after a count of new messages: "новое сообщение", "новых сообщения" or
// "новых сообщений".
QString newMessagesWord(qint64 count);
// The new-messages bar: "12 новых сообщений с 14:03"; "+" after the count when older unread
// messages are not loaded; the time alone for today, a stamp otherwise. Empty for 0.
QString newMessagesBar(qint64 count, bool more, const QDateTime &first, const QDateTime &now,
                       const QTimeZone &zone);
// "Анна печатает…", "Анна и Борис печатают…", "Несколько человек печатают…", or empty.
QString typingLine(const QStringList &names);

} // namespace orvell::chatformat

namespace orvell {

// A slow-mode interval as a short label: "Выключен", "30 с", "5 мин", "2 ч" (whole units,
// rounded down).
QString slowmodeLabel(int seconds);
// A remaining wait, any started second counted whole: "0:59", "12:05", "1:00:00".
QString slowmodeCountdown(std::chrono::milliseconds remaining);
// A size in bytes: "512 Б", "1.5 КБ", "10 МБ", "2.3 ГБ".
QString formatBytes(qint64 n);
// A media length or position: whole minutes, ":", the seconds of the minute as two digits
// ("1:15", "10:00", "75:00" for 75 minutes). Started seconds are not counted; below 0 reads 0:00.
QString formatDuration(qint64 ms);

// The texts above for the views, in the system's zone and at the current time.
class ChatFormat : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE static QString time(const QDateTime &t);
    Q_INVOKABLE static QString stamp(const QDateTime &t);
    Q_INVOKABLE static QString dayTitle(const QDateTime &t);
    Q_INVOKABLE static QString newMessagesWord(qint64 count);
    Q_INVOKABLE static QString duration(double ms) { return formatDuration(qint64(ms)); }
    // The label (and tooltip) of an action bar entry.
    Q_INVOKABLE static QString actionLabel(const QString &action, const QString &emoji = {});
};

} // namespace orvell
