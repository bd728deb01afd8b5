/*
 * Signs and checks compact JWTs, three base64url segments joined by dots, with an HMAC-SHA256 over
 * the first two. verify() goes from the token's shape to its algorithm, key, signature, claims,
 * times and room grant, and the first step that fails decides the TokenError. The claim readers
 * share one `ok` flag which they only ever clear, so a single test after the last read covers them
 * together.
 */
#include "access_token.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMessageAuthenticationCode>
#include <cmath>

namespace orvell::media::livekit {

namespace {

// JWT segments use the URL alphabet without "=" padding; signing and decoding share this setting.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray hmacSha256(QByteArrayView message, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(message.toByteArray(), secret,
                                            QCryptographicHash::Sha256);
}

// Takes as long for a near miss as for a wild guess, so the time a rejection takes tells a
// forger nothing about how many leading bytes were right. The length is no secret.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // Gathers the differing bits of every byte pair instead of stopping at the first mismatch:
    // 0x41 against 0x43 leaves 0x02 set, and no later pair can clear it.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

QByteArray encodeSegment(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
}

std::optional<QByteArray> decodeBase64Url(QByteArrayView segment)
{
    // Qt's decoder skips characters outside the alphabet unless told to stop; a token with such
    // characters in it was not made by a JWT library.
    auto decoded = QByteArray::fromBase64Encoding(
        segment.toByteArray(), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

// Valid JSON is not enough: "[1]" parses but is no object, so it yields nothing, just like an
// empty segment or a decoding error.
std::optional<QJsonObject> decodeObject(QByteArrayView segment)
{
    const auto bytes = decodeBase64Url(segment);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// A NumericDate: seconds since the epoch, possibly fractional. Absent is fine (nullopt with ok
// set); present but not a number is malformed.
std::optional<qint64> numericDate(const QJsonObject &claims, QLatin1StringView name, bool &ok)
{
    const QJsonValue value = claims.value(name);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    // Beyond a few thousand years it is not a date but an attempt to overflow our arithmetic.
    constexpr double kLimit = 1e11;
    // Written as a negated "less than" so that a NaN would be refused too. The bound also keeps
    // the conversion to qint64 in range and the later sums with the leeway far from overflow.
    if (!value.isDouble() || !(std::fabs(value.toDouble()) < kLimit)) {
        ok = false;
        return std::nullopt;
    }
    // Rounds towards the earlier second, also below zero: 1600.9 becomes 1600 and -0.5 becomes -1.
    return qint64(std::floor(value.toDouble()));
}

// An optional string or bool claim; present with another type is malformed.
QString stringClaim(const QJsonObject &object, QLatin1StringView name, bool &ok)
{
    const QJsonValue value = object.value(name);
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isString()) {
        ok = false;
    }
    return value.toString();
}

// `absent` stands in only for a missing claim. A JSON null counts as present, so it clears `ok`
// like any other value that is not a bool.
bool boolClaim(const QJsonObject &object, QLatin1StringView name, bool absent, bool &ok)
{
    const QJsonValue value = object.value(name);
    if (value.isUndefined()) {
        return absent;
    }
    if (!value.isBool()) {
        ok = false;
    }
    return value.toBool();
}

// Returns the empty result itself, so verify() can report and leave in one statement; `out` may be
// null when the caller does not want the reason.
std::optional<Grants> fail(TokenError *out, TokenError error)
{
    if (out) {
        *out = error;
    }
    return std::nullopt;
}

} // namespace

QString describe(TokenError error)
{
    switch (error) {
    case TokenError::None:
        return QStringLiteral("no error");
    case TokenError::Malformed:
        return QStringLiteral("malformed token");
    case TokenError::Algorithm:
        return QStringLiteral("signing algorithm other than HS256");
    case TokenError::UnknownKey:
        return QStringLiteral("unknown API key");
    case TokenError::BadSignature:
        return QStringLiteral("signature does not match");
    case TokenError::Expired:
        return QStringLiteral("token expired");
    case TokenError::NotYetValid:
        return QStringLiteral("token not valid yet");
    case TokenError::NoExpiry:
        return QStringLiteral("token without expiry");
    case TokenError::NoRoomGrant:
        return QStringLiteral("token grants no room");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new enumerator is not handled above.
    return {};
}

QString AccessToken::sign(const Grants &grants, const QString &apiKey, const QByteArray &secret,
                          std::chrono::seconds validFor, const QDateTime &now)
{
    if (apiKey.isEmpty() || secret.isEmpty()) {
        return {};
    }
    const qint64 issued = now.toSecsSinceEpoch();

    QJsonObject video{
        {QStringLiteral("room"), grants.room},
        {QStringLiteral("roomJoin"), grants.roomJoin},
        {QStringLiteral("canPublish"), grants.canPublish},
        {QStringLiteral("canSubscribe"), grants.canSubscribe},
        {QStringLiteral("canPublishData"), grants.canPublishData},
    };
    QJsonObject claims{
        {QStringLiteral("iss"), apiKey},
        {QStringLiteral("sub"), grants.identity},
        {QStringLiteral("nbf"), issued},
        {QStringLiteral("exp"), issued + qint64(validFor.count())},
        {QStringLiteral("video"), video},
    };
    // Left out when empty; verify() reads a missing name or metadata as an empty string, so the
    // value survives the round trip.
    if (!grants.name.isEmpty()) {
        claims.insert(QStringLiteral("name"), grants.name);
    }
    if (!grants.metadata.isEmpty()) {
        claims.insert(QStringLiteral("metadata"), grants.metadata);
    }
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};

    // The signature covers the encoded text, not the JSON behind it, so verify() can recompute it
    // from the received segments without having to reproduce the key order or spacing.
    const QByteArray signingInput = encodeSegment(header) + '.' + encodeSegment(claims);
    const QByteArray signature = hmacSha256(signingInput, secret).toBase64(kBase64Url);
    return QString::fromLatin1(signingInput + '.' + signature);
}

std::optional<Grants> AccessToken::verify(const QString &token, const SecretLookup &lookup,
                                          const QDateTime &now, TokenError *error)
{
    if (error) {
        *error = TokenError::None;
    }
    if (token.isEmpty() || token.size() > kMaxTokenLength) {
        return fail(error, TokenError::Malformed);
    }
    const QByteArray compact = token.toLatin1();
    const QList<QByteArray> parts = compact.split('.');
    // "a.b" has too few segments and "a.b." an empty signature; both are refused here, before any
    // decoding.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty()) {
        return fail(error, TokenError::Malformed);
    }

    const auto header = decodeObject(parts[0]);
    if (!header) {
        return fail(error, TokenError::Malformed);
    }
    // The algorithm is fixed by us, not chosen by the token: "none" or a public-key algorithm
    // with the shared secret as its "key" are classic forgeries.
    if (header->value(QLatin1StringView("alg")) != QJsonValue(QStringLiteral("HS256"))) {
        return fail(error, TokenError::Algorithm);
    }
    const auto claims = decodeObject(parts[1]);
    const auto signature = decodeBase64Url(parts[2]);
    if (!claims || !signature) {
        return fail(error, TokenError::Malformed);
    }

    // The issuer has to be read before the signature can be checked, because it selects the
    // secret. Until then it serves only as the argument of the lookup.
    const QJsonValue issuer = claims->value(QLatin1StringView("iss"));
    if (!issuer.isString()) {
        return fail(error, TokenError::Malformed);
    }
    // Calling an empty std::function would throw, so a missing lookup is treated as knowing no
    // key. An empty secret counts as unknown too, since anyone could sign with it.
    const auto secret = lookup ? lookup(issuer.toString()) : std::nullopt;
    if (!secret || secret->isEmpty()) {
        return fail(error, TokenError::UnknownKey);
    }
    const QByteArray signingInput = parts[0] + '.' + parts[1];
    if (!sameBytes(hmacSha256(signingInput, *secret), *signature)) {
        return fail(error, TokenError::BadSignature);
    }

    // Only a token we signed is read any further.
    bool ok = true;
    const auto notBefore = numericDate(*claims, QLatin1StringView("nbf"), ok);
    const auto expiresAt = numericDate(*claims, QLatin1StringView("exp"), ok);
    Grants grants;
    grants.identity = stringClaim(*claims, QLatin1StringView("sub"), ok);
    // "jti" is consulted only when "sub" gave no text. A "sub" of the wrong type also gets here,
    // but has already cleared `ok`, so "jti" cannot rescue the token.
    if (grants.identity.isEmpty()) {
        // Tokens of the server's JavaScript library also carry the identity as "jti".
        grants.identity = stringClaim(*claims, QLatin1StringView("jti"), ok);
    }
    grants.name = stringClaim(*claims, QLatin1StringView("name"), ok);
    grants.metadata = stringClaim(*claims, QLatin1StringView("metadata"), ok);
    const QJsonValue videoValue = claims->value(QLatin1StringView("video"));
    if (!videoValue.isUndefined() && !videoValue.isObject()) {
        ok = false;
    }
    // A missing "video" claim becomes an empty object: roomJoin is then false and the room empty,
    // which ends in NoRoomGrant rather than Malformed.
    const QJsonObject video = videoValue.toObject();
    grants.room = stringClaim(video, QLatin1StringView("room"), ok);
    grants.roomJoin = boolClaim(video, QLatin1StringView("roomJoin"), false, ok);
    // The server's rule: publish and subscribe are granted unless denied; data follows publish.
    grants.canPublish = boolClaim(video, QLatin1StringView("canPublish"), true, ok);
    grants.canSubscribe = boolClaim(video, QLatin1StringView("canSubscribe"), true, ok);
    // Must come after canPublish is read, which is its default: {"canPublish": false} alone denies
    // data as well, while an explicit canPublishData overrides it.
    grants.canPublishData =
        boolClaim(video, QLatin1StringView("canPublishData"), grants.canPublish, ok);
    if (!ok) {
        return fail(error, TokenError::Malformed);
    }

    const qint64 nowSecs = now.toSecsSinceEpoch();
    const qint64 leeway = kClockLeeway.count();
    if (!expiresAt) {
        return fail(error, TokenError::NoExpiry);
    }
    // Both bounds are inclusive. With "nbf" 1000, "exp" 1600 and the leeway of 60, times from 940
    // to 1660 pass; 939 is too early and 1661 is expired.
    if (nowSecs > *expiresAt + leeway) {
        return fail(error, TokenError::Expired);
    }
    if (notBefore && nowSecs < *notBefore - leeway) {
        return fail(error, TokenError::NotYetValid);
    }
    // Comes after the time checks, so an expired token without a room is reported as Expired.
    if (grants.identity.isEmpty() || !grants.roomJoin || grants.room.isEmpty()) {
        return fail(error, TokenError::NoRoomGrant);
    }
    // The claims' own times are handed out, without the leeway.
    grants.expiresAt = QDateTime::fromSecsSinceEpoch(*expiresAt, Qt::UTC);
    if (notBefore) {
        grants.notBefore = QDateTime::fromSecsSinceEpoch(*notBefore, Qt::UTC);
    }
    return grants;
}

} // namespace orvell::media::livekit
