#pragma once

// Room tokens as a LiveKit server reads them: a JWT signed with HMAC-SHA256 by the secret of an
// API key, whose claims name the participant and what it may do in one room. The loopback media
// server signs them for the voice-token endpoint and checks them on join; tests sign their own.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace orvell::media::livekit {

struct Grants {
    // "sub": the participant's identity, unique within the room.
    QString identity;
    // "name": the display name other participants see.
    QString name;
    // "metadata": opaque to the server, passed to every participant; left out when empty.
    QString metadata;
    // The "video" grant, named so for historical reasons; it covers audio and data as well.
    QString room;
    bool roomJoin = true;
    bool canPublish = true;
    bool canSubscribe = true;
    bool canPublishData = true;
    // Filled in by verify() from "nbf" and "exp"; sign() sets them from its own arguments.
    QDateTime notBefore;
    QDateTime expiresAt;
};

enum class TokenError {
    None,
    // Not three base64url segments of JSON objects, or a claim of the wrong type.
    Malformed,
    // The header names another algorithm than HS256, "none" included.
    Algorithm,
    // No secret for the "iss" key.
    UnknownKey,
    BadSignature,
    Expired,
    NotYetValid,
    // No "exp": such a token would never expire.
    NoExpiry,
    // No identity, or no grant to join a named room.
    NoRoomGrant,
};

QString describe(TokenError error);

class AccessToken {
public:
    // Clocks of the signer and of the server may differ a little; the server's libraries allow
    // this much either side of "nbf" and "exp".
    static constexpr std::chrono::seconds kClockLeeway{60};
    // Anything longer is not a token we issued; it is refused before any decoding.
    static constexpr qsizetype kMaxTokenLength = 16 * 1024;

    // The compact JWT for `grants`, valid from `now` for `validFor`. Signing cannot fail; an
    // empty key or secret is the caller's bug and yields an empty string.
    static QString sign(const Grants &grants, const QString &apiKey, const QByteArray &secret,
                        std::chrono::seconds validFor,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());

    // The secret of an API key, or nothing for a key we do not know.
    using SecretLookup = std::function<std::optional<QByteArray>(const QString &apiKey)>;

    // The grants of a token that `lookup`'s secret signed and that is valid at `now`; nothing,
    // with the reason in `error`, for anything else.
    static std::optional<Grants> verify(const QString &token, const SecretLookup &lookup,
                                        const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                        TokenError *error = nullptr);
};

} // namespace orvell::media::livekit
