#include "chat_format.h"

#include "message_tile_rules.h"

#include <algorithm>
#include <array>

namespace orvell::chatformat {

namespace {

QDateTime local(const QDateTime &t, const QTimeZone &zone)
{
    return t.toTimeZone(zone);
}

} // namespace

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString time(const QDateTime &t, const QTimeZone &zone)
{
    const QTime clock = local(t, zone).time();
    return two(clock.hour()) + u':' + two(clock.minute());
}

bool sameDay(const QDateTime &a, const QDateTime &b, const QTimeZone &zone)
{
    return local(a, zone).date() == local(b, zone).date();
}

QString stamp(const QDateTime &t, const QDateTime &now, const QTimeZone &zone)
{
    const QDate day = local(t, zone).date();
    const QDate today = local(now, zone).date();
    if (day == today)
        return QStringLiteral("Сегодня в ") + time(t, zone);
    if (day == today.addDays(-1))
        return QStringLiteral("Вчера в ") + time(t, zone);
    return QStringLiteral("%1.%2.%3 %4")
        .arg(two(day.day()), two(day.month()))
        .arg(day.year())
        .arg(time(t, zone));
}

QString dayTitle(const QDateTime &t, const QTimeZone &zone)
{
    static const std::array<const char16_t *, 12> months{
        u"января", u"февраля", u"марта",    u"апреля",  u"мая",    u"июня",
        u"июля",   u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
    const QDate day = local(t, zone).date();
    return QStringLiteral("%1 %2 %3 г.")
        .arg(day.day())
        .arg(QString::fromUtf16(months.at(static_cast<size_t>(day.month() - 1))))
        .arg(day.year());
}

QString newMessagesWord(qint64 count)
{
    const qint64 last = count % 10;
    const qint64 lastTwo = count % 100;
    if (last == 1 && lastTwo != 11)
        return QStringLiteral("новое сообщение");
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("новых сообщения");
    return QStringLiteral("новых сообщений");
}

QString newMessagesBar(qint64 count, bool more, const QDateTime &first, const QDateTime &now,
                       const QTimeZone &zone)
{
    if (count <= 0)
        return {};
    const QString since = sameDay(first, now, zone) ? time(first, zone) : stamp(first, now, zone);
    return QString::number(count) + (more ? QStringLiteral("+") : QString()) + u' ' +
           newMessagesWord(count) + QStringLiteral(" с ") + since;
}

QString typingLine(const QStringList &names)
{
    switch (names.size()) {
    case 0:
        return {};
    case 1:
        return names.front() + QStringLiteral(" печатает…");
    case 2:
        return names.at(0) + QStringLiteral(" и ") + names.at(1) + QStringLiteral(" печатают…");
    default:
        return QStringLiteral("Несколько человек печатают…");
    }
}

} // namespace orvell::chatformat

namespace orvell {

QString ChatFormat::time(const QDateTime &t)
{
    return chatformat::time(t, QTimeZone::systemTimeZone());
}

QString ChatFormat::stamp(const QDateTime &t)
{
    return chatformat::stamp(t, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
}

QString ChatFormat::dayTitle(const QDateTime &t)
{
    return chatformat::dayTitle(t, QTimeZone::systemTimeZone());
}

QString ChatFormat::newMessagesWord(qint64 count)
{
    return chatformat::newMessagesWord(count);
}

} // namespace orvell

namespace orvell {

QString ChatFormat::actionLabel(const QString &action, const QString &emoji)
{
    return tile::actionLabel(action, emoji);
}

} // namespace orvell

namespace orvell {

QString slowmodeLabel(int seconds)
{
    if (seconds <= 0)
        return QStringLiteral("Выключен");
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" с");
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + QStringLiteral(" ч");
    return QString::number(seconds / 60) + QStringLiteral(" мин");
}

QString slowmodeCountdown(std::chrono::milliseconds remaining)
{
    const qint64 ms = std::max<qint64>(0, remaining.count());
    const qint64 total = (ms + 999) / 1000;
    const qint64 hours = total / 3600;
    const int minutes = static_cast<int>(total / 60 % 60);
    const int seconds = static_cast<int>(total % 60);
    if (hours == 0)
        return QString::number(total / 60) + u':' + chatformat::two(seconds);
    return QString::number(hours) + u':' + chatformat::two(minutes) + u':' +
           chatformat::two(seconds);
}

QString formatBytes(qint64 n)
{
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" Б");
    static const std::array<const char16_t *, 3> units{u"КБ", u"МБ", u"ГБ"};
    double value = static_cast<double>(n) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', value < 10 ? 1 : 0) + u' ' +
           QString::fromUtf16(units.at(unit));
}

QString formatDuration(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QString::number(seconds / 60) + u':' + chatformat::two(static_cast<int>(seconds % 60));
}

} // namespace orvell
