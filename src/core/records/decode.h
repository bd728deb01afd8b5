#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace orvell {

// A JSON value from the service did not have the shape a record needs. `key` is the path of the
// offending value inside the decoded object ("attachments[2].size"), empty for the object itself.
class DecodeError : public std::runtime_error {
public:
    DecodeError(const QString &key, const QString &problem);

    const QString &key() const { return m_key; }
    const QString &problem() const { return m_problem; }

    // The same error seen from the object that holds the failing value under `parent`.
    DecodeError nestedIn(const QString &parent) const;

private:
    QString m_key;
    QString m_problem;
};

// Strict readers of one key of a JSON object. Every reader throws DecodeError naming the key
// when the value has the wrong type.
namespace field {

QJsonObject object(const QJsonValue &value); // the value itself must be an object

// An integer is a JSON number holding a whole value within the range of T: 3.0 passes, 1.5 and
// 1e300 do not, since truncating them would store a number the service never meant.
qint64 integerValue(const QJsonValue &value, const char *key);
[[noreturn]] void outOfRange(const char *key);

template <typename T = qint64>
T checkedInteger(const QJsonValue &value, const char *key)
{
    const qint64 number = integerValue(value, key);
    if constexpr (!std::is_same_v<T, qint64>) {
        if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
            outOfRange(key);
    }
    return static_cast<T>(number);
}

template <typename T = qint64>
T integer(const QJsonObject &object, const char *key)
{
    return checkedInteger<T>(object.value(QLatin1String(key)), key);
}

// None when absent or null.
template <typename T = qint64>
std::optional<T> optionalInteger(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return checkedInteger<T>(value, key);
}

// `fallback` when absent or null.
template <typename T = qint64>
T integerOr(const QJsonObject &object, const char *key, T fallback)
{
    return optionalInteger<T>(object, key).value_or(fallback);
}

// A counter (kMaxCount in models/counts.h): absent or null is 0; a whole number of any size is
// held within 0..kMaxCount, so that a wild value neither fails the record nor overflows a sum.
int count(const QJsonObject &object, const char *key);

// True only for JSON `true`; any other value, absent included, is false.
bool flag(const QJsonObject &object, const char *key);

QString text(const QJsonObject &object, const char *key);
std::optional<QString> optionalText(const QJsonObject &object, const char *key);
QString textOr(const QJsonObject &object, const char *key, const QString &fallback = {});
QString textValue(const QJsonValue &value, const char *key);

// ISO-8601, converted to local time (the system time zone).
QDateTime time(const QJsonObject &object, const char *key);
std::optional<QDateTime> optionalTime(const QJsonObject &object, const char *key);
QDateTime timeValue(const QJsonValue &value, const char *key);

// Integer lists; the optional form reads absent or null as empty.
QList<qint64> integers(const QJsonObject &object, const char *key);
QList<qint64> requiredIntegers(const QJsonObject &object, const char *key);
QList<qint64> integersValue(const QJsonValue &value, const char *key);

// Keys that must be numbers but whose value the record does not keep.
void requireNumber(const QJsonObject &object, const char *key);
void optionalNumber(const QJsonObject &object, const char *key);

// The array under `key`; absent or null give an empty array when `required` is false.
QJsonArray array(const QJsonObject &object, const char *key, bool required = false);

QString elementPath(const char *key, qsizetype index);

template <typename T>
T recordValue(const QJsonValue &value, const char *key)
{
    try {
        return T::decode(value);
    } catch (const DecodeError &error) {
        throw error.nestedIn(QLatin1String(key));
    }
}

// Decodes each element of `array` with T::decode and hands it to `sink`; a failing element
// names its index in the error.
template <typename T, typename Sink>
void eachRecord(const QJsonArray &array, const char *key, Sink &&sink)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            sink(T::decode(array.at(i)));
        } catch (const DecodeError &error) {
            throw error.nestedIn(elementPath(key, i));
        }
    }
}

template <typename T>
QList<T> recordsOf(const QJsonArray &array, const char *key)
{
    QList<T> result;
    result.reserve(array.size());
    eachRecord<T>(array, key, [&result](T &&item) { result.append(std::move(item)); });
    return result;
}

template <typename T>
QList<T> records(const QJsonObject &object, const char *key)
{
    return recordsOf<T>(array(object, key), key);
}

template <typename T>
QList<T> requiredRecords(const QJsonObject &object, const char *key)
{
    return recordsOf<T>(array(object, key, true), key);
}

template <typename T>
T record(const QJsonObject &object, const char *key)
{
    return recordValue<T>(object.value(QLatin1String(key)), key);
}

template <typename T>
std::optional<T> optionalRecord(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return recordValue<T>(value, key);
}

} // namespace field
} // namespace orvell
