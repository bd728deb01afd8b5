// Room tokens: what we sign carries the claims a LiveKit server reads, under their exact names;
// a token from an independent signer verifies; and every forgery or stale token we can think of
// is refused for its own reason, not by accident of an earlier check.

#include "livekit/access_token.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QTest>

using namespace orvell::media::livekit;
using namespace std::chrono_literals;

// Lets TokenError travel in a QVariant, which is how Qt Test stores the "expected" column of
// rejects_data(). The macro specialises a template, so it has to stand at global scope with the
// full name, outside the anonymous namespace below.
Q_DECLARE_METATYPE(orvell::media::livekit::TokenError)

namespace {

const QString kKey = QStringLiteral("APIloopback");
// Used on both sides: sign() and craft() make the MAC with it, and lookup() hands it back to
// verify() for kKey.
const QByteArray kSecret = QByteArrayLiteral("loopback-secret-with-enough-bytes");
// 2027-01-15 08:00:00 UTC.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Made with Python's hmac, base64 and json modules for key "APIext", secret
// "ext-secret-0123456789": nbf 1800000000, exp one hour later, publishing denied.
constexpr char kExternalToken[] =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
    "eyJpc3MiOiJBUElleHQiLCJzdWIiOiJhZGEiLCJuYmYiOjE4MDAwMDAwMDAsImV4cCI6MTgwMDAwMzYwMCwibmFtZSI6"
    "IkFkYSBMIiwibWV0YWRhdGEiOiJ7XCJyb2xlXCI6XCJtb2RcIn0iLCJ2aWRlbyI6eyJyb29tIjoibG9iYnkiLCJyb29t"
    "Sm9pbiI6dHJ1ZSwiY2FuUHVibGlzaCI6ZmFsc2UsImNhblN1YnNjcmliZSI6dHJ1ZX19."
    "r6Zu6onWN7WvvZbtuyLZClkDOhD1s9not06wYjbxQmQ";

// The key resolver passed to verify(): it maps the issuer in a token to the secret for checking
// the MAC. It knows two issuers, the local kKey and the one behind kExternalToken; for others it
// returns nullopt, which the "unknown key" row expects to surface as UnknownKey.
std::optional<QByteArray> lookup(const QString &key)
{
    if (key == kKey) {
        return kSecret;
    }
    if (key == u"APIext") {
        return QByteArrayLiteral("ext-secret-0123456789");
    }
    return std::nullopt;
}

// JWT segments use the URL alphabet without padding, so both options are needed: plain base64
// could put '+', '/' or '=' into the token.
QByteArray b64(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A token from arbitrary header and claims, signed properly with `secret`: it gets past the
// signature check, so what is wrong with it must be caught by a later one.
QString craft(const QByteArray &header, const QByteArray &claims,
              const QByteArray &secret = kSecret)
{
    // The MAC covers the encoded text with its dot, not the raw JSON, so changing either segment
    // after signing invalidates it.
    const QByteArray input = b64(header) + '.' + b64(claims);
    const QByteArray mac =
        QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + b64(mac));
}

// The baseline that the rows of rejects_data() vary. It is valid from kNow until 600 seconds later
// (1800000000 to 1800000600), and the time rows are counted from those two ends.
QJsonObject goodClaims()
{
    return {
        {QStringLiteral("iss"), kKey},
        {QStringLiteral("sub"), QStringLiteral("ada")},
        {QStringLiteral("nbf"), kNow.toSecsSinceEpoch()},
        {QStringLiteral("exp"), kNow.toSecsSinceEpoch() + 600},
        {QStringLiteral("video"), QJsonObject{{QStringLiteral("room"), QStringLiteral("lobby")},
                                              {QStringLiteral("roomJoin"), true}}},
    };
}

// Returns a changed copy, as the object is taken by value, so calls can be nested to alter two
// claims. Passing QJsonValue::Undefined removes the key, which is how the rows build a token with
// a claim missing.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object.insert(key, value);
    }
    return object;
}

const QByteArray kHs256 = R"({"alg":"HS256","typ":"JWT"})";

// canPublish and canSubscribe are given opposite values so that mixing them up in sign() or
// verify() would show. The metadata is itself JSON text, so its quotes must survive being escaped
// inside the claims.
Grants ada()
{
    Grants grants;
    grants.identity = QStringLiteral("ada");
    grants.name = QStringLiteral("Ada Lovelace");
    grants.metadata = QStringLiteral(R"({"avatar":"a1"})");
    grants.room = QStringLiteral("voice:guild-1:channel-7");
    grants.canPublish = true;
    grants.canSubscribe = false;
    return grants;
}

} // namespace

class TestLivekitToken : public QObject {
    Q_OBJECT

private slots:
    // The claim names and types a LiveKit server looks for; a misspelt one would not fail our
    // own round trip, only the server's join.
    void signedTokenCarriesServerClaims()
    {
        // The time is passed in instead of read from the clock, so nbf and exp can be compared
        // exactly.
        const QString token = AccessToken::sign(ada(), kKey, kSecret, 3600s, kNow);
        const QList<QByteArray> parts = token.toLatin1().split('.');
        // Comes before the indexing below: a failed QCOMPARE returns from the test, so parts[0]
        // and parts[1] are read only when they exist.
        QCOMPARE(parts.size(), 3);
        const auto decode = [](const QByteArray &segment) {
            return QJsonDocument::fromJson(
                       QByteArray::fromBase64(segment, QByteArray::Base64UrlEncoding))
                .object();
        };
        const QJsonObject header = decode(parts[0]);
        // Comparing the whole object also catches extra header fields. The outer parentheses keep
        // the commas inside the braces from being taken as macro argument separators.
        QCOMPARE(header, (QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}));

        const QJsonObject claims = decode(parts[1]);
        QCOMPARE(claims.value("iss").toString(), kKey);
        QCOMPARE(claims.value("sub").toString(), QStringLiteral("ada"));
        QCOMPARE(claims.value("name").toString(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(claims.value("metadata").toString(), QStringLiteral(R"({"avatar":"a1"})"));
        // toInteger() gives 0 for a value that is not a number, so a timestamp written as a string
        // would fail here.
        QCOMPARE(claims.value("nbf").toInteger(), kNow.toSecsSinceEpoch());
        QCOMPARE(claims.value("exp").toInteger(), kNow.toSecsSinceEpoch() + 3600);
        const QJsonObject video = claims.value("video").toObject();
        QCOMPARE(video.value("room").toString(), QStringLiteral("voice:guild-1:channel-7"));
        // Compared as QJsonValue because toBool() turns a missing key into false; with it, an
        // omitted canSubscribe would look the same as a written denial.
        QCOMPARE(video.value("roomJoin"), QJsonValue(true));
        QCOMPARE(video.value("canPublish"), QJsonValue(true));
        // A denial must be written out: an absent canSubscribe means "allowed" to the server.
        QCOMPARE(video.value("canSubscribe"), QJsonValue(false));

        // The round trip: the same token goes back through verify() one minute into its hour of
        // validity.
        const auto grants = AccessToken::verify(token, lookup, kNow.addSecs(60));
        QVERIFY(grants);
        QCOMPARE(grants->identity, QStringLiteral("ada"));
        QCOMPARE(grants->name, QStringLiteral("Ada Lovelace"));
        QCOMPARE(grants->metadata, QStringLiteral(R"({"avatar":"a1"})"));
        QCOMPARE(grants->room, QStringLiteral("voice:guild-1:channel-7"));
        QVERIFY(grants->canPublish);
        QVERIFY(!grants->canSubscribe);
        // Expiry counts from the signing time, so verifying 60 seconds later does not move it.
        QCOMPARE(grants->expiresAt, kNow.addSecs(3600));
        QCOMPARE(grants->notBefore, kNow);
    }

    void emptyMetadataAndNameAreLeftOut()
    {
        Grants grants = ada();
        grants.name.clear();
        grants.metadata.clear();
        const QString token = AccessToken::sign(grants, kKey, kSecret, 60s, kNow);
        const QJsonObject claims =
            QJsonDocument::fromJson(QByteArray::fromBase64(token.toLatin1().split('.')[1],
                                                           QByteArray::Base64UrlEncoding))
                .object();
        // contains() is needed because value().toString() reads an empty string for both a missing
        // claim and an empty one.
        QVERIFY(!claims.contains("name"));
        QVERIFY(!claims.contains("metadata"));
        // sign() reports that it cannot sign by returning an empty string; a missing key name and
        // a missing secret are each tried with the other argument valid.
        QVERIFY(AccessToken::sign(grants, QString(), kSecret, 60s, kNow).isEmpty());
        QVERIFY(AccessToken::sign(grants, kKey, QByteArray(), 60s, kNow).isEmpty());
    }

    void verifiesIndependentlySignedToken()
    {
        // Starts as a failure value, so the comparison with None proves that verify() writes the
        // result on success too.
        TokenError error = TokenError::Malformed;
        const auto grants = AccessToken::verify(QString::fromLatin1(kExternalToken), lookup,
                                                kNow.addSecs(10), &error);
        QCOMPARE(error, TokenError::None);
        QVERIFY(grants);
        QCOMPARE(grants->identity, QStringLiteral("ada"));
        QCOMPARE(grants->name, QStringLiteral("Ada L"));
        QCOMPARE(grants->metadata, QStringLiteral(R"({"role":"mod"})"));
        QCOMPARE(grants->room, QStringLiteral("lobby"));
        QVERIFY(!grants->canPublish);
        // Not in the token: data follows publish, as on the server.
        QVERIFY(!grants->canPublishData);
        QVERIFY(grants->canSubscribe);
    }

    // Qt Test calls this before rejects() and then runs that slot once per row. Values must be
    // streamed in the order the columns are added. craft() re-signs altered content so that the
    // signature holds, while rows joined by hand from goodPayload and goodSignature keep the
    // original signature.
    void rejects_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<TokenError>("expected");

        const QString good = craft(kHs256, json(goodClaims()));
        const QByteArray goodPayload = good.toLatin1().split('.')[1];
        const QByteArray goodSignature = good.toLatin1().split('.')[2];
        const qint64 t = kNow.toSecsSinceEpoch();

        // The control row: because the unchanged token passes, a refusal further down comes from
        // what that row changed.
        QTest::newRow("accepted as is") << good << kNow << TokenError::None;

        // Signature.
        QTest::newRow("other secret") << craft(kHs256, json(goodClaims()), "another-secret") << kNow
                                      << TokenError::BadSignature;
        {
            // Another room under the original signature.
            QJsonObject claims = goodClaims();
            claims["video"] = QJsonObject{{"room", "admins"}, {"roomJoin", true}};
            QTest::newRow("claims changed after signing")
                << QString::fromLatin1(b64(kHs256) + '.' + b64(json(claims)) + '.' + goodSignature)
                << kNow << TokenError::BadSignature;
        }
        // A SHA-256 MAC is 32 bytes, or 43 characters here. The first 20 characters still decode
        // cleanly, to 15 bytes, so the refusal must come from comparing the MAC and not from
        // decoding it.
        QTest::newRow("signature cut short")
            << QString::fromLatin1(b64(kHs256) + '.' + goodPayload + '.' + goodSignature.left(20))
            << kNow << TokenError::BadSignature;
        QTest::newRow("unknown key") << craft(kHs256, json(with(goodClaims(), "iss", "APIother")))
                                     << kNow << TokenError::UnknownKey;
        // Without iss there is no key name to look up, so this counts as Malformed, not
        // UnknownKey.
        QTest::newRow("no issuer")
            << craft(kHs256, json(with(goodClaims(), "iss", QJsonValue::Undefined))) << kNow
            << TokenError::Malformed;

        // Algorithm: the token does not get to choose.
        QTest::newRow("alg none, no signature")
            << QString::fromLatin1(b64(R"({"alg":"none","typ":"JWT"})") + '.' + goodPayload + '.')
            << kNow << TokenError::Malformed;
        // The row above has an empty signature and is refused for its shape. This one carries a
        // real MAC, so the algorithm check has to be what stops it.
        QTest::newRow("alg none, signed anyway")
            << craft(R"({"alg":"none"})", json(goodClaims())) << kNow << TokenError::Algorithm;
        // craft() still uses HMAC-SHA256 whatever the header says, so a verifier that ignored alg
        // would accept this token.
        QTest::newRow("alg HS512") << craft(R"({"alg":"HS512","typ":"JWT"})", json(goodClaims()))
                                   << kNow << TokenError::Algorithm;
        QTest::newRow("alg lower case")
            << craft(R"({"alg":"hs256"})", json(goodClaims())) << kNow << TokenError::Algorithm;
        QTest::newRow("alg RS256")
            << craft(R"({"alg":"RS256"})", json(goodClaims())) << kNow << TokenError::Algorithm;
        QTest::newRow("no alg") << craft(R"({"typ":"JWT"})", json(goodClaims())) << kNow
                                << TokenError::Algorithm;

        // Time, with the server's minute of leeway either side.
        QTest::newRow("expired") << good << kNow.addSecs(600 + 61) << TokenError::Expired;
        // The edge is exp plus 60 seconds, kNow + 660. These two rows sit one second either side
        // of it: 661 is refused and 659 accepted.
        QTest::newRow("expired within leeway")
            << good << kNow.addSecs(600 + 59) << TokenError::None;
        QTest::newRow("not yet valid") << good << kNow.addSecs(-61) << TokenError::NotYetValid;
        QTest::newRow("not yet valid within leeway")
            << good << kNow.addSecs(-59) << TokenError::None;
        // A missing exp has its own error and is not read as "never expires", whereas a missing
        // nbf in the next row is allowed.
        QTest::newRow("no expiry")
            << craft(kHs256, json(with(goodClaims(), "exp", QJsonValue::Undefined))) << kNow
            << TokenError::NoExpiry;
        QTest::newRow("no nbf is fine")
            << craft(kHs256, json(with(goodClaims(), "nbf", QJsonValue::Undefined))) << kNow
            << TokenError::None;
        // exp becomes 1800000000.5, a valid JSON number that an integer-only read would reject.
        // Even cut down to the whole second it is within the leeway at kNow.
        QTest::newRow("fractional exp")
            << craft(kHs256, json(with(goodClaims(), "exp", double(t) + 0.5))) << kNow
            << TokenError::None;
        QTest::newRow("exp as string")
            << craft(kHs256, json(with(goodClaims(), "exp", QString::number(t + 600)))) << kNow
            << TokenError::Malformed;
        // 1e300 is a proper number but far outside the range of a 64-bit integer, and converting
        // such a double is undefined in C++, so the range has to be checked first.
        QTest::newRow("exp far beyond any date")
            << craft(kHs256, json(with(goodClaims(), "exp", 1e300))) << kNow
            << TokenError::Malformed;

        // Grants.
        QTest::newRow("no video grant")
            << craft(kHs256, json(with(goodClaims(), "video", QJsonValue::Undefined))) << kNow
            << TokenError::NoRoomGrant;
        QTest::newRow("roomJoin false")
            << craft(kHs256, json(with(goodClaims(), "video",
                                       QJsonObject{{"room", "lobby"}, {"roomJoin", false}})))
            << kNow << TokenError::NoRoomGrant;
        QTest::newRow("no room") << craft(kHs256, json(with(goodClaims(), "video",
                                                            QJsonObject{{"roomJoin", true}})))
                                 << kNow << TokenError::NoRoomGrant;
        // A token that names nobody shares the NoRoomGrant error with one that names no room.
        QTest::newRow("no identity")
            << craft(kHs256, json(with(goodClaims(), "sub", QJsonValue::Undefined))) << kNow
            << TokenError::NoRoomGrant;
        // With sub absent, jti serves as the identity, so the token from the row above becomes
        // acceptable.
        QTest::newRow("identity from jti")
            << craft(kHs256,
                     json(with(with(goodClaims(), "sub", QJsonValue::Undefined), "jti", "ada")))
            << kNow << TokenError::None;
        // A claim of the wrong type is Malformed, while an absent one is NoRoomGrant; the
        // "roomJoin as string" row draws the same line one level down.
        QTest::newRow("video not an object")
            << craft(kHs256, json(with(goodClaims(), "video", "lobby"))) << kNow
            << TokenError::Malformed;
        QTest::newRow("roomJoin as string")
            << craft(kHs256, json(with(goodClaims(), "video",
                                       QJsonObject{{"room", "lobby"}, {"roomJoin", "true"}})))
            << kNow << TokenError::Malformed;

        // Shape.
        QTest::newRow("empty") << QString() << kNow << TokenError::Malformed;
        QTest::newRow("two segments") << QString::fromLatin1(b64(kHs256) + '.' + goodPayload)
                                      << kNow << TokenError::Malformed;
        // The first three segments are the good token untouched, so only the segment count can
        // refuse it.
        QTest::newRow("four segments")
            << good + QStringLiteral(".e30") << kNow << TokenError::Malformed;
        QTest::newRow("header not base64url")
            << QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9*." + goodPayload + '.' + goodSignature)
            << kNow << TokenError::Malformed;
        // Qt's default base64 decoding skips characters outside the alphabet, which would drop the
        // "!!" and leave the correct MAC. The row passes only if decoding is strict.
        QTest::newRow("signature not base64url")
            << QString::fromLatin1(b64(kHs256) + '.' + goodPayload + '.' + goodSignature + "!!")
            << kNow << TokenError::Malformed;
        QTest::newRow("payload not JSON")
            << craft(kHs256, "{\"iss\":") << kNow << TokenError::Malformed;
        // Valid JSON with a valid signature, but not an object, so there are no claims to read;
        // the next row does the same to the header.
        QTest::newRow("payload a JSON array")
            << craft(kHs256, "[1,2]") << kNow << TokenError::Malformed;
        QTest::newRow("header a JSON string")
            << craft("\"HS256\"", json(goodClaims())) << kNow << TokenError::Malformed;
        QTest::newRow("far too long")
            << QString(AccessToken::kMaxTokenLength + 1, u'a') << kNow << TokenError::Malformed;
    }

    // Runs for accepted rows as well as refused ones; TokenError::None in the expected column
    // marks the former.
    void rejects()
    {
        QFETCH(QString, token);
        QFETCH(QDateTime, now);
        QFETCH(TokenError, expected);
        TokenError error = TokenError::None;
        const auto grants = AccessToken::verify(token, lookup, now, &error);
        // Comparing the texts makes a failure print readable reasons instead of enum values. It
        // relies on describe() giving each error its own text.
        QCOMPARE(describe(error), describe(expected));
        // Ties the two results together: grants are returned exactly when the row expects no
        // error.
        QCOMPARE(grants.has_value(), expected == TokenError::None);
    }
};

// Supplies a main() with a QCoreApplication, so the test runs without a display. The .moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLivekitToken)
#include "tst_livekit_token.moc"
