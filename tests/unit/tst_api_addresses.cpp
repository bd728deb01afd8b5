/*
 * Checks the addresses and headers that ApiClient builds and how a reply body is decoded, without
 * sending a request. Each address test makes a fresh client, gives it a base address and, for the
 * socket, a token, then compares the encoded result with the expected text. File ids are held to a
 * strict form and refused with an empty address, while query values and tokens are accepted and
 * percent-encoded. Decoding is a free function and needs no client.
 */
#include "api/api_client.h"

#include <QJsonArray>
#include <QTest>

using namespace orvell;

// How the client builds every address from the base address, a path and the session token.
class TestApiAddresses : public QObject {
    Q_OBJECT
private slots:
    void requestAddresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryItems>("query");
        // Tells whether uri is called with a query list or with the path alone, so both ways of
        // calling it are covered.
        QTest::addColumn<bool>("withQuery");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "http://chat.local:8470"
                               << "/api/me" << QueryItems{} << false
                               << "http://chat.local:8470/api/me";
        QTest::newRow("trailing slash dropped")
            << "https://chat.local/"
            << "/api/me" << QueryItems{} << false << "https://chat.local/api/me";
        // "+" and "&" in values must not turn into a space or a new parameter.
        QTest::newRow("query values encoded")
            << "http://h"
            << "/api/guilds/1/search" << QueryItems{{"q", "a+b&c=d ё"}, {"offset", "25"}} << true
            << "http://h/api/guilds/1/search?q=a%2Bb%26c%3Dd%20%D1%91&offset=25";
        // pathSegment turns "/" into %2F and "?" into %3F. The client must pass these on as they
        // are: decoding them would add a segment and start a query, and encoding them again would
        // give %252F.
        QTest::newRow("encoded segment kept")
            << "http://h"
            << "/api/messages/5/reactions/" + pathSegment("a/b?c") << QueryItems{} << false
            << "http://h/api/messages/5/reactions/a%2Fb%3Fc";
    }

    void requestAddresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QueryItems, query);
        QFETCH(bool, withQuery);
        QFETCH(QString, expected);

        ApiClient api;
        api.setBaseUrl(base);
        const QUrl url = withQuery ? api.uri(path, query) : api.uri(path);
        // The encoded form is compared because a readable one can show some escapes decoded and
        // hide a difference. In it a space is %20 and "ё" is its two UTF-8 bytes, %D1%91.
        QCOMPARE(QString::fromLatin1(url.toEncoded()), expected);
    }

    void fileAddresses_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<int>("width"); // 0: none
        QTest::addColumn<bool>("poster");
        QTest::addColumn<QString>("expected"); // empty: refused

        // An accepted id is exactly 32 lower-case hex digits. The refused rows each break one part
        // of that.
        const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::newRow("plain") << id << 0 << false << "http://h/api/files/" + id;
        QTest::newRow("width") << id << 320 << false << "http://h/api/files/" + id + "?w=320";
        // When both are asked for, the width is left out altogether rather than sent beside the
        // poster flag.
        QTest::newRow("poster wins")
            << id << 320 << true << "http://h/api/files/" + id + "?poster=1";
        QTest::newRow("upper case") << id.toUpper() << 0 << false << "";
        QTest::newRow("too short") << id.left(31) << 0 << false << "";
        // Outside text must never walk the request to another path.
        QTest::newRow("path walk") << "../../api/me/password/x" << 0 << false << "";
        // This text is exactly 32 characters long, nine for the escapes and 23 digits, so a length
        // check alone would let it through. The percent signs are what must get it refused.
        QTest::newRow("encoded walk") << "%2e%2e%2f0123456789abcdef0123456" << 0 << false << "";
    }

    void fileAddresses()
    {
        QFETCH(QString, fileId);
        QFETCH(int, width);
        QFETCH(bool, poster);
        QFETCH(QString, expected);

        ApiClient api;
        api.setBaseUrl("http://h");
        // Width 0 in the table becomes an empty optional, so no "w" parameter is expected for it.
        const QUrl url =
            api.fileUrl(fileId, width ? std::optional<int>(width) : std::nullopt, poster);
        // A refused id gives an empty QUrl, which encodes to an empty string and so matches the
        // empty expected text.
        QCOMPARE(QString::fromLatin1(url.toEncoded()), expected);
    }

    // The scheme follows the base address, http to ws and https to wss, and the host and port are
    // kept.
    void socketAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("token"); // "-": none
        QTest::addColumn<QString>("expected");

        QTest::newRow("http") << "http://h:8470"
                              << "abc"
                              << "ws://h:8470/ws?token=abc";
        QTest::newRow("https") << "https://h"
                               << "abc"
                               << "wss://h/ws?token=abc";
        // Only the host part of the base counts here: "/chat" is replaced by "/ws", not extended
        // to "/chat/ws".
        QTest::newRow("base path dropped") << "https://h/chat"
                                           << "abc"
                                           << "wss://h/ws?token=abc";
        // Without a token the parameter stays in the address with an empty value.
        QTest::newRow("no token") << "http://h"
                                  << "-"
                                  << "ws://h/ws?token=";
        QTest::newRow("token encoded") << "http://h"
                                       << "a+b&c"
                                       << "ws://h/ws?token=a%2Bb%26c";
    }

    void socketAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, token);
        QFETCH(QString, expected);

        ApiClient api;
        api.setBaseUrl(base);
        // For "-" setToken is not called at all, which tests a new client rather than one given an
        // empty token.
        if (token != QLatin1String("-"))
            api.setToken(token);
        QCOMPARE(QString::fromLatin1(api.wsUri().toEncoded()), expected);
    }

    void authHeaders()
    {
        ApiClient api;
        // Before a token is set there is no header at all, not one with an empty value.
        QVERIFY(api.authHeaders().isEmpty());
        api.setToken(QStringLiteral("t0k"));
        QCOMPARE(api.authHeaders(), (HeaderItems{{"authorization", "Bearer t0k"}}));
    }

    // Undefined means that the body held no single JSON value. It is kept apart from a body that
    // really says null, which decodes to Null.
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("empty") << QByteArray() << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("blank") << QByteArray(" \n") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("not json") << QByteArray("<html>oops</html>")
                                  << QJsonValue(QJsonValue::Undefined);
        // Each number is valid on its own, but the body as a whole is not, so the first value must
        // not be returned.
        QTest::newRow("two values") << QByteArray("1,2") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("object") << QByteArray(R"({"a":1})") << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("list") << QByteArray("[1]") << QJsonValue(QJsonArray{1});
        // A bare value at the top level is accepted, not only objects and lists.
        QTest::newRow("scalar") << QByteArray("true") << QJsonValue(true);
        QTest::newRow("null") << QByteArray("null") << QJsonValue(QJsonValue::Null);
    }

    void bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, expected);
        // Comparing QJsonValue also compares the type, so Null and Undefined do not pass for each
        // other.
        QCOMPARE(decodeJsonBody(body), expected);
    }
};

QTEST_GUILESS_MAIN(TestApiAddresses)
#include "tst_api_addresses.moc"
