#include "dev_http.h"

#include <QJsonArray>
#include <QUrl>

namespace devserver {

HttpReply jsonReply(const QJsonValue &value, int status)
{
    HttpReply reply;
    reply.status = status;
    if (value.isObject())
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (!value.isNull() && !value.isUndefined())
        reply.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return reply;
}

HttpReply emptyReply(int status)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType.clear();
    return reply;
}

HttpReply errorReply(int status, const QString &message, const QString &code)
{
    QJsonObject body{{"message", message}};
    if (!code.isEmpty())
        body.insert("error", code);
    return jsonReply(body, status);
}

qint64 Call::id(int i) const
{
    const QString text = args.value(i);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value <= 0 || text.startsWith(u'+'))
        throw HttpError{404, QStringLiteral("Не найдено"), {}};
    return value;
}

QString Call::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QJsonObject Call::object() const
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw HttpError{400, QStringLiteral("Некорректный запрос"), {}};
    return doc.object();
}

QByteArray Call::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void Router::add(const QByteArray &method, const QString &pattern, Handler handler, Access access)
{
    m_routes.push_back({method, pattern.split(u'/'), std::move(handler), access});
}

std::optional<Router::Match> Router::match(const QByteArray &method,
                                           const QString &encodedPath) const
{
    const QStringList parts = encodedPath.split(u'/');
    for (const Route &route : m_routes) {
        if (route.method != method || route.segments.size() != parts.size())
            continue;
        QStringList args;
        bool same = true;
        for (qsizetype i = 0; i < parts.size() && same; ++i) {
            if (route.segments[i] == QLatin1String("{}")) {
                if (parts[i].isEmpty())
                    same = false;
                else
                    args << QUrl::fromPercentEncoding(parts[i].toUtf8());
            } else {
                same = route.segments[i] == parts[i];
            }
        }
        if (same)
            return Match{&route.handler, route.access, args};
    }
    return std::nullopt;
}

} // namespace devserver
