#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWebSocket>
#include <memory>

namespace orvell::test {

// A plain synchronous JSON client for tests that talk to the local service directly, without
// the app's own ApiClient (so the service can be checked on its own).
class DevClient {
public:
    explicit DevClient(QUrl base)
        : m_base(std::move(base))
    {}

    struct Response {
        int status = 0;
        QJsonValue json; // object or array; null for an empty or non-JSON body
        QByteArray body;
    };

    Response call(const QByteArray &method, const QString &pathAndQuery,
                  const QJsonValue &body = QJsonValue::Undefined, const QString &token = {})
    {
        QNetworkRequest request(QUrl(m_base.toString() + pathAndQuery, QUrl::StrictMode));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        if (!token.isEmpty())
            request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        QByteArray payload;
        if (body.isObject())
            payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        else if (body.isArray())
            payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        std::unique_ptr<QNetworkReply> reply(m_http.sendCustomRequest(request, method, payload));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(15'000))
            return {};
        Response response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = reply->readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (doc.isObject())
            response.json = doc.object();
        else if (doc.isArray())
            response.json = doc.array();
        return response;
    }

    Response get(const QString &path, const QString &token) { return call("GET", path, {}, token); }

    // Signs in and returns the session token ("" on failure).
    QString signIn(const QString &username, const QString &password)
    {
        const Response r = call("POST", "/api/auth/login",
                                QJsonObject{{"username", username}, {"password", password}});
        return r.json[QLatin1String("token")].toString();
    }

    QUrl socketUrl(const QString &token) const
    {
        QUrl url = m_base;
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/ws"));
        url.setQuery(QStringLiteral("token=") + token);
        return url;
    }

private:
    QUrl m_base;
    QNetworkAccessManager m_http;
};

// An event socket that keeps every frame it receives, decoded.
class EventSocket {
public:
    EventSocket()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) {
                             events << QJsonDocument::fromJson(text.toUtf8()).object();
                         });
    }

    // Opens and waits for the greeting.
    bool open(const QUrl &url)
    {
        socket.open(url);
        return QTest::qWaitFor([this] { return !events.isEmpty(); }, 10'000) &&
               events.first().value(QLatin1String("type")).toString() == QLatin1String("hello");
    }

    // Waits for the next event of that type after those already seen; empty object on time-out.
    QJsonObject waitFor(const QString &type, int timeoutMs = 5'000)
    {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (; m_seen < events.size(); ++m_seen) {
                    if (events[m_seen].value(QLatin1String("type")).toString() == type) {
                        found = events[m_seen++];
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    QWebSocket socket;
    QList<QJsonObject> events;

private:
    qsizetype m_seen = 0;
};

} // namespace orvell::test
