/*
 * Starts one service with demo data and checks its HTTP answers and its event socket from the
 * outside. Most requests go through call(), which blocks until the reply is there; signIn() uses
 * it to get a token, which HTTP requests then carry in a header and sockets in the URL query. The
 * slots share the server and its store, so sessions and accounts made by one remain for those
 * after it. Many expected counts come from seedDemo and have to change along with it.
 */
#include "dev_demo.h"
#include "dev_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace devserver;

namespace {

// What call() got back. The status stays 0 when no HTTP answer arrived, so it matches none of the
// expected codes.
struct Response {
    int status = 0;
    QJsonValue json;
};

const QString kPassword = QStringLiteral("test-pass");

} // namespace

// Signs in to the local service over real sockets, the way the client will.
class TestDevServerSession : public QObject {
    Q_OBJECT

    DevServer *m_server = nullptr;
    QNetworkAccessManager m_http;

    // Makes an asynchronous request look synchronous by running the event loop until the reply has
    // finished, for at most ten seconds. Without a token no authorization header is sent, which is
    // how the 401 cases are made.
    Response call(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                  const QString &token = {})
    {
        QNetworkRequest request(m_server->baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        if (!token.isEmpty())
            request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        // An empty object means no payload at all, not the two characters {}.
        const QByteArray payload =
            body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        QNetworkReply *reply = m_http.sendCustomRequest(request, method, payload);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished would never emit the signal again, and the wait would
        // run out. The lambda is there because QVERIFY returns without a value, which a function
        // returning Response cannot do; a timeout is therefore recorded as a failure, yet the code
        // below still runs.
        if (!reply->isFinished())
            [&] { QVERIFY(finished.wait(10'000)); }();
        Response response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        // A body that is not JSON parses to a null document and ends up as an empty array. Looking
        // up a key in it gives an undefined value, so callers see empty strings instead of a
        // crash.
        response.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        reply->deleteLater();
        return response;
    }

    // Opens a new session on each call. A failed login gives an empty string, and a call() with
    // that goes out without a token.
    QString signIn(const QString &username)
    {
        const Response r =
            call("POST", "/api/auth/login", {{"username", username}, {"password", kPassword}});
        return r.json[QLatin1String("token")].toString();
    }

private slots:
    void initTestCase()
    {
        m_server = new DevServer(this);
        // The data goes in before the server starts, so the first request already finds it.
        seedDemo(m_server->store(), kPassword);
        QVERIFY(m_server->start() != 0);
    }

    void signInAnswersTokenAndUser()
    {
        const Response r =
            call("POST", "/api/auth/login", {{"username", "anna"}, {"password", kPassword}});
        QCOMPARE(r.status, 200);
        QVERIFY(r.json["token"].toString().size() >= 32);
        const QJsonObject user = r.json["user"].toObject();
        QCOMPARE(user["username"].toString(), QStringLiteral("anna"));
        QCOMPARE(user["displayName"].toString(), QStringLiteral("Анна Смирнова"));
        QVERIFY(user["id"].isDouble());
        QVERIFY(user["avatarColor"].isDouble());
        // Two sign-ins are two sessions.
        QVERIFY(signIn("anna") != r.json["token"].toString());
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("status");

        // Has 32 characters, the least that signInAnswersTokenAndUser accepts for a real token,
        // but belongs to no session.
        const QString bad = QStringLiteral("0123456789abcdef0123456789abcdef");
        for (const char *path : {"/api/me", "/api/guilds", "/api/dms", "/api/friends"}) {
            QTest::addRow("%s without token", path)
                << QByteArray("GET") << QString::fromLatin1(path) << QJsonObject{} << QString()
                << 401;
            QTest::addRow("%s with unknown token", path)
                << QByteArray("GET") << QString::fromLatin1(path) << QJsonObject{} << bad << 401;
        }
        // A wrong password and an unknown user give the same 401, while a missing field, as in the
        // third login row, gives 400.
        QTest::newRow("wrong password")
            << QByteArray("POST") << "/api/auth/login"
            << QJsonObject{{"username", "anna"}, {"password", "nope"}} << QString() << 401;
        QTest::newRow("unknown user")
            << QByteArray("POST") << "/api/auth/login"
            << QJsonObject{{"username", "nobody"}, {"password", kPassword}} << QString() << 401;
        QTest::newRow("login without password")
            << QByteArray("POST") << "/api/auth/login" << QJsonObject{{"username", "anna"}}
            << QString() << 400;
        // User names are compared without regard to case, so ANNA collides with anna. The password
        // is long enough, which leaves the name as the reason for the 409.
        QTest::newRow("taken user name")
            << QByteArray("POST") << "/api/auth/register"
            << QJsonObject{{"username", "ANNA"}, {"password", "long-enough"}, {"displayName", ""}}
            << QString() << 409;
        QTest::newRow("short password")
            << QByteArray("POST") << "/api/auth/register"
            << QJsonObject{{"username", "newbie"}, {"password", "123"}} << QString() << 400;
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, token);
        QFETCH(int, status);

        const Response r = call(method, path, body, token);
        QCOMPARE(r.status, status);
        const QString message = r.json["message"].toString();
        // The message must have at least one Cyrillic letter; a missing message is an empty string
        // and fails. Ё and ё are listed apart because Unicode places them outside the ranges А-Я
        // and а-я.
        QVERIFY2(message.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))),
                 qPrintable(message));
    }

    // Registering also signs in: the token in the answer works at once for /api/me. The spaces
    // around the display name must be gone.
    void registerSignsIn()
    {
        const Response r = call("POST", "/api/auth/register",
                                {{"username", "newcomer"},
                                 {"password", "long-enough"},
                                 {"displayName", "  Новенький  "}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json["user"]["displayName"].toString(), QStringLiteral("Новенький"));
        const Response me = call("GET", "/api/me", {}, r.json["token"].toString());
        QCOMPARE(me.status, 200);
        QCOMPARE(me.json["username"].toString(), QStringLiteral("newcomer"));
        QCOMPARE(me.json["status"].toString(), QStringLiteral("online"));
        const Response guilds = call("GET", "/api/guilds", {}, r.json["token"].toString());
        QCOMPARE(guilds.json.toArray().size(), 0);
    }

    void bootstrapShapes()
    {
        const QString token = signIn("anna");
        const Response guilds = call("GET", "/api/guilds", {}, token);
        QCOMPARE(guilds.status, 200);
        QCOMPARE(guilds.json.toArray().size(), 2);
        // Relies on the order of the list: the first server has to be the one anna owns, with
        // unread messages and a mention.
        const QJsonObject club = guilds.json.toArray().at(0).toObject();
        for (const char *key : {"id", "name", "ownerId", "inviteCode", "hasUnread", "mentionCount"})
            QVERIFY2(club.contains(QLatin1String(key)), key);
        QVERIFY(club["hasUnread"].toBool());
        QVERIFY(club["mentionCount"].toInt() >= 1);

        const qint64 id = club["id"].toInteger();
        const Response detail = call("GET", QStringLiteral("/api/guilds/%1").arg(id), {}, token);
        QCOMPARE(detail.status, 200);
        const QJsonObject d = detail.json.toObject();
        QCOMPARE(d["permissions"].toInteger(), 511); // the owner
        QCOMPARE(d["settings"]["notify"].toString(), QStringLiteral("mentions"));
        // A set reduces the channels to their distinct kinds, so both must occur and no third may.
        // Threads are therefore not among the channels but in a list of their own.
        QSet<QString> kinds;
        for (const QJsonValue &c : d["channels"].toArray())
            kinds << c["kind"].toString();
        QCOMPARE(kinds, (QSet<QString>{"text", "voice"}));
        const QJsonArray threads = d["threads"].toArray();
        QCOMPARE(threads.size(), 1);
        QCOMPARE(threads[0]["kind"].toString(), QStringLiteral("thread"));
        QVERIFY(threads[0]["parentId"].isDouble());
        // Lower bounds let the demo data grow, whereas the exact counts, such as the single
        // thread, break as soon as it does.
        QVERIFY(d["members"].toArray().size() >= 5);
        QVERIFY(d["members"].toArray().at(0)["roleIds"].isArray());
        QVERIFY(d["roles"].toArray().size() >= 3);
        QVERIFY(!d["emojis"].toArray().isEmpty());
        QVERIFY(!d["stickers"].toArray().isEmpty());
        QVERIFY(!d["sounds"].toArray().isEmpty());
        QVERIFY(!d["voiceStates"].toArray().isEmpty());
        const QString fileId = d["emojis"].toArray().at(0)["fileId"].toString();
        QVERIFY(Store::isFileId(fileId));

        QCOMPARE(call("GET", "/api/guilds/999", {}, token).status, 404);
        // An id that is not a number is answered like an unknown one, with 404 and not 400.
        QCOMPARE(call("GET", "/api/guilds/abc", {}, token).status, 404);
        // Another member sees the same server with its own rights.
        const Response asGrisha =
            call("GET", QStringLiteral("/api/guilds/%1").arg(id), {}, signIn("grisha"));
        // The same server gave anna 511, so the value is worked out for the user who asks and is
        // not a property of the server.
        QCOMPARE(asGrisha.json["permissions"].toInteger(), 0);

        const Response dms = call("GET", "/api/dms", {}, token);
        QCOMPARE(dms.json.toArray().size(), 2);
        QSet<QString> dmKinds;
        for (const QJsonValue &c : dms.json.toArray()) {
            dmKinds << c["kind"].toString();
            QVERIFY(c["members"].toArray().size() >= 2);
            QVERIFY(c["members"].toArray().at(0)["presence"].isString());
        }
        // With exactly two conversations, both kinds present means one of each.
        QCOMPARE(dmKinds, (QSet<QString>{"dm", "group"}));

        const Response friends = call("GET", "/api/friends", {}, token);
        QSet<QString> statuses;
        for (const QJsonValue &f : friends.json.toArray()) {
            statuses << f["status"].toString();
            QVERIFY(f["user"]["username"].isString());
        }
        // Needs at least one entry of each kind in anna's demo data, and fails on any status
        // beyond these three.
        QCOMPARE(statuses, (QSet<QString>{"friend", "incoming", "outgoing"}));
    }

    void filesNeedSessionAndValidId()
    {
        const QString token = signIn("anna");
        // Takes whichever file the map holds first, so the demo data must contain at least one.
        const QString fileId = m_server->store().files.begin()->first;
        QNetworkRequest request(m_server->baseUrl().resolved(QUrl("/api/files/" + fileId)));
        QCOMPARE(call("GET", "/api/files/" + fileId).status, 401);
        QCOMPARE(call("GET", "/api/files/" + fileId.toUpper(), {}, token).status, 404);
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        // Sent without call(), which would parse the body as JSON and lose the raw bytes compared
        // below.
        QNetworkReply *reply = m_http.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10'000));
        QCOMPARE(reply->readAll(), m_server->store().files.at(fileId).bytes);
        reply->deleteLater();
    }

    void socketGreetsWithHello()
    {
        const QString token = signIn("anna");
        QWebSocket socket;
        QStringList frames;
        // Connected before open(), so that the very first frame cannot be missed.
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [&frames](const QString &text) { frames << text; });
        QUrl url = m_server->baseUrl();
        // Host and port stay those of the HTTP address, so both kinds of request reach the same
        // listener.
        url.setScheme("ws");
        url.setPath("/ws");
        url.setQuery("token=" + token);
        socket.open(url);
        // The greeting comes before anything else (her own presence follows it).
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 10'000);
        QCOMPARE(QJsonDocument::fromJson(frames[0].toUtf8()).object(),
                 (QJsonObject{{"type", "hello"}}));
        QCOMPARE(m_server->socketCount(), 1);
        // A connected user shows as online to the others.
        const Response asBoris = call("GET", "/api/friends", {}, signIn("boris"));
        // Without this flag the loop would also pass when anna is missing from the list.
        bool sawAnna = false;
        for (const QJsonValue &f : asBoris.json.toArray()) {
            if (f["user"]["username"] == QStringLiteral("anna")) {
                sawAnna = true;
                QCOMPARE(f["presence"].toString(), QStringLiteral("online"));
            }
        }
        QVERIFY(sawAnna);
        socket.close();
        // Waits until the server itself has dropped the socket. The next slot expects a count of 0
        // and would otherwise see this one.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->socketCount(), 0, 10'000);
    }

    void socketRefusesUnknownToken()
    {
        QWebSocket socket;
        int frames = 0;
        connect(&socket, &QWebSocket::textMessageReceived, this, [&frames] { ++frames; });
        QSignalSpy closed(&socket, &QWebSocket::disconnected);
        QUrl url = m_server->baseUrl();
        url.setScheme("ws");
        url.setPath("/ws");
        url.setQuery("token=not-a-session");
        socket.open(url);
        QVERIFY(closed.wait(10'000));
        // Not even the greeting may go out before the token has been checked.
        QCOMPARE(frames, 0);
        QCOMPARE(m_server->socketCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDevServerSession)
#include "tst_devserver_session.moc"
