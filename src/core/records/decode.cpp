#include "records/decode.h"

#include "records/counts.h"

#include <QTimeZone>
#include <cmath>

namespace orvell {

namespace {

std::string describe(const QString &key, const QString &problem)
{
    return (key.isEmpty() ? problem : key + QStringLiteral(": ") + problem).toStdString();
}

[[noreturn]] void fail(const char *key, const char *problem)
{
    throw DecodeError(QLatin1String(key), QLatin1String(problem));
}

bool isMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// The system zone, looked up again at most once a minute. Converting through it avoids the
// C library's time zone re-check (a stat of the zone file on Linux) that a conversion to
// Qt::LocalTime costs on every call, which dominated decoding a page of messages. Decoding
// happens on the GUI thread only.
const QTimeZone &systemZone()
{
    static QTimeZone zone;
    static std::optional<qint64> checkedAt;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!checkedAt || now - *checkedAt > 60'000 || now < *checkedAt) {
        zone = QTimeZone::systemTimeZone();
        checkedAt = now;
    }
    return zone;
}

// toInteger() gives 0 for a number that is not whole or does not fit; a real 0 reads as 0.0.
bool isWholeNumber(const QJsonValue &value)
{
    return value.isDouble() && (value.toInteger() != 0 || value.toDouble() == 0.0);
}

} // namespace

DecodeError::DecodeError(const QString &key, const QString &problem)
    : std::runtime_error(describe(key, problem))
    , m_key(key)
    , m_problem(problem)
{}

DecodeError DecodeError::nestedIn(const QString &parent) const
{
    if (m_key.isEmpty())
        return DecodeError(parent, m_problem);
    const QString separator = m_key.startsWith(QLatin1Char('[')) ? QString() : QStringLiteral(".");
    return DecodeError(parent + separator + m_key, m_problem);
}

namespace field {

QJsonObject object(const QJsonValue &value)
{
    if (!value.isObject())
        throw DecodeError(QString(), QStringLiteral("expected an object"));
    return value.toObject();
}

qint64 integerValue(const QJsonValue &value, const char *key)
{
    if (!value.isDouble())
        fail(key, "expected an integer");
    if (!isWholeNumber(value))
        fail(key, "expected a whole number within the 64-bit range");
    return value.toInteger();
}

int count(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (isMissing(value))
        return 0;
    if (!value.isDouble())
        fail(key, "expected an integer");
    const double number = value.toDouble();
    if (std::trunc(number) != number)
        fail(key, "expected a whole number");
    if (number <= 0)
        return 0;
    return number >= kMaxCount ? kMaxCount : static_cast<int>(number);
}

void outOfRange(const char *key)
{
    fail(key, "integer out of range");
}

bool flag(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

QString textValue(const QJsonValue &value, const char *key)
{
    if (!value.isString())
        fail(key, "expected a text");
    return value.toString();
}

QString text(const QJsonObject &object, const char *key)
{
    return textValue(object.value(QLatin1String(key)), key);
}

std::optional<QString> optionalText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (isMissing(value))
        return std::nullopt;
    return textValue(value, key);
}

QString textOr(const QJsonObject &object, const char *key, const QString &fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (isMissing(value))
        return fallback;
    return textValue(value, key);
}

// The service's own form, "2024-05-01T10:00:00.250Z" (fraction and zone offset optional in
// the usual ISO way), read without Qt's general parser, which cost more than the rest of a
// message. Anything else is left to that parser.
std::optional<qint64> quickIsoMsecs(QStringView text)
{
    const auto digits = [&text](qsizetype at, qsizetype count, int &out) {
        if (at + count > text.size())
            return false;
        out = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    const auto is = [&text](qsizetype at, char16_t c) { return at < text.size() && text[at] == c; };

    int year, month, day, hour, minute, second, msec = 0;
    if (!digits(0, 4, year) || !is(4, u'-') || !digits(5, 2, month) || !is(7, u'-') ||
        !digits(8, 2, day) || !is(10, u'T') || !digits(11, 2, hour) || !is(13, u':') ||
        !digits(14, 2, minute) || !is(16, u':') || !digits(17, 2, second))
        return std::nullopt;
    qsizetype at = 19;
    if (is(at, u'.')) {
        if (!digits(at + 1, 3, msec))
            return std::nullopt;
        at += 4;
    }
    int offsetMinutes = 0;
    if (is(at, u'Z') && at + 1 == text.size()) {
        // UTC
    } else if ((is(at, u'+') || is(at, u'-')) && at + 6 == text.size()) {
        int hours, minutes;
        if (!digits(at + 1, 2, hours) || !is(at + 3, u':') || !digits(at + 4, 2, minutes))
            return std::nullopt;
        offsetMinutes = (hours * 60 + minutes) * (text[at] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    constexpr qint64 kUnixEpochJulianDay = 2440588;
    const qint64 minutes = ((date.toJulianDay() - kUnixEpochJulianDay) * 24 + hour) * 60 + minute;
    return (minutes - offsetMinutes) * 60'000 + second * 1000 + msec;
}

QDateTime timeValue(const QJsonValue &value, const char *key)
{
    if (!value.isString())
        fail(key, "expected an ISO-8601 time");
    const QString text = value.toString();
    const QTimeZone &zone = systemZone();
    if (const auto msecs = quickIsoMsecs(text); msecs && zone.isValid())
        return QDateTime::fromMSecsSinceEpoch(*msecs, zone);
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        fail(key, "expected an ISO-8601 time");
    return zone.isValid() ? time.toTimeZone(zone) : time.toLocalTime();
}

QDateTime time(const QJsonObject &object, const char *key)
{
    return timeValue(object.value(QLatin1String(key)), key);
}

std::optional<QDateTime> optionalTime(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (isMissing(value))
        return std::nullopt;
    return timeValue(value, key);
}

QList<qint64> integersValue(const QJsonValue &value, const char *key)
{
    if (!value.isArray())
        fail(key, "expected a list");
    const QJsonArray items = value.toArray();
    QList<qint64> result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        if (!isWholeNumber(item))
            throw DecodeError(elementPath(key, i), QStringLiteral("expected an integer"));
        result.append(item.toInteger());
    }
    return result;
}

QList<qint64> integers(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (isMissing(value))
        return {};
    return integersValue(value, key);
}

QList<qint64> requiredIntegers(const QJsonObject &object, const char *key)
{
    return integersValue(object.value(QLatin1String(key)), key);
}

void requireNumber(const QJsonObject &object, const char *key)
{
    if (!object.value(QLatin1String(key)).isDouble())
        fail(key, "expected a number");
}

void optionalNumber(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!isMissing(value) && !value.isDouble())
        fail(key, "expected a number");
}

QJsonArray array(const QJsonObject &object, const char *key, bool required)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!required && isMissing(value))
        return {};
    if (!value.isArray())
        fail(key, "expected a list");
    return value.toArray();
}

QString elementPath(const char *key, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(index);
}

} // namespace field
} // namespace orvell
