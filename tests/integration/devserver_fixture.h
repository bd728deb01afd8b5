#pragma once

#include "dev_client.h"
#include "dev_demo.h"
#include "dev_server.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <memory>

namespace orvell::test {

inline const QString kDemoPassword = QStringLiteral("test-pass");

// The next event of that type that passes `match`, skipping others of the type (presence of
// users connecting meanwhile, echoes of earlier steps); an empty object on time-out.
template <typename Match>
QJsonObject waitMatching(EventSocket &events, const QString &type, Match match)
{
    for (;;) {
        const QJsonObject event = events.waitFor(type);
        if (event.isEmpty() || match(event))
            return event;
    }
}

// The next event of that type about one message ("message" id) or one user ("userId").
inline QJsonObject waitAbout(EventSocket &events, const QString &type, qint64 id)
{
    return waitMatching(events, type, [id](const QJsonObject &event) {
        const QJsonValue message = event.value(QLatin1String("message"));
        return message.isObject() ? message[QLatin1String("id")].toInteger() == id
                                  : event.value(QLatin1String("userId")).toInteger() == id;
    });
}

// What came back from a request, transport failures included.
struct RawReply {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 elapsedMs = 0;
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
};

// The demo service on a free loopback port, with the helpers the service's tests share.
class DemoService {
public:
    devserver::DevServer server;

    bool start()
    {
        server.store().passwordRounds = 100; // the tests sign in a lot; hashing is not tested here
        devserver::seedDemo(server.store(), kDemoPassword);
        if (server.start() == 0)
            return false;
        client = std::make_unique<DevClient>(server.baseUrl());
        return true;
    }

    DevClient &api() { return *client; }
    devserver::Store &store() { return server.store(); }

    QString signIn(const QString &username) { return client->signIn(username, kDemoPassword); }
    // One session per user for the whole test: signing in costs a password hash each time.
    QString token(const QString &username)
    {
        if (!m_tokens.contains(username))
            m_tokens.insert(username, signIn(username));
        return m_tokens.value(username);
    }
    qint64 userId(const QString &username) { return store().userByName(username)->id; }

    devserver::Channel &channel(const QString &name)
    {
        for (auto &[id, channel] : store().channels) {
            if (channel.name == name)
                return channel;
        }
        qFatal("no demo channel %s", qPrintable(name));
    }

    devserver::Channel &conversationOf(const QString &a, const QString &b)
    {
        for (auto &[id, channel] : store().channels) {
            if (channel.kind == QLatin1String("dm") && channel.memberIds.contains(userId(a)) &&
                channel.memberIds.contains(userId(b)))
                return channel;
        }
        qFatal("no demo conversation");
    }

    devserver::Guild &guild(const QString &name)
    {
        for (auto &[id, guild] : store().guilds) {
            if (guild.name == name)
                return guild;
        }
        qFatal("no demo server %s", qPrintable(name));
    }

    // Opens an event socket and waits for its greeting; null on failure.
    std::unique_ptr<EventSocket> socket(const QString &token)
    {
        auto events = std::make_unique<EventSocket>();
        if (!events->open(client->socketUrl(token)))
            return nullptr;
        return events;
    }

    RawReply raw(const QByteArray &method, const QString &pathAndQuery, const QString &token = {},
                 const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(server.baseUrl().toString() + pathAndQuery));
        if (!token.isEmpty())
            request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(m_http.sendCustomRequest(request, method, body));
    }

    // A multipart upload shaped like the app's: one "file" part of application/octet-stream.
    RawReply upload(const QString &token, const QString &purpose, const QString &filename,
                    const QByteArray &bytes)
    {
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=\"" + filename.toUtf8() + '"');
        part.setBody(bytes);
        multipart->append(part);
        QNetworkRequest request(
            QUrl(server.baseUrl().toString() + QStringLiteral("/api/uploads?purpose=") + purpose));
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        QNetworkReply *reply = m_http.post(request, multipart);
        multipart->setParent(reply);
        return finish(reply);
    }

private:
    RawReply finish(QNetworkReply *reply)
    {
        std::unique_ptr<QNetworkReply> owner(reply);
        QElapsedTimer timer;
        timer.start();
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(15'000))
            return {};
        RawReply result;
        result.elapsedMs = timer.elapsed();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        result.error = reply->error();
        return result;
    }

    std::unique_ptr<DevClient> client;
    QNetworkAccessManager m_http;
    QHash<QString, QString> m_tokens;
};

} // namespace orvell::test
