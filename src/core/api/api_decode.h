#pragma once

#include "records/decode.h"

#include <QJsonArray>
#include <QList>

namespace orvell {

// A list answer decoded element by element; anything but a list of objects fails the call.
template <typename T, typename Decoder = T (*)(const QJsonValue &)>
QList<T> decodeList(const QJsonValue &answer, Decoder decode = &T::decode)
{
    if (!answer.isArray())
        throw DecodeError(QString(), QStringLiteral("expected a list"));
    const QJsonArray array = answer.toArray();
    QList<T> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            result.append(decode(array.at(i)));
        } catch (const DecodeError &error) {
            throw error.nestedIn(QStringLiteral("[%1]").arg(i));
        }
    }
    return result;
}

inline QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return array;
}

} // namespace orvell
