/*
 * Registers the POST routes under /_control that let a test or tool steer the running server:
 * plant and clear faults, end sessions, close sockets and push frames. Handlers read a JSON body,
 * turn it into arguments with the helpers below and call DevServer, which does the work. None of
 * them reads call.userId; the user acted on is the one the body names. Bad input is thrown as
 * HttpError before the server is called, so a refused request changes nothing.
 */
#include "dev_server.h"

namespace devserver {

namespace {

const QString kBadRequest = QStringLiteral("Некорректный запрос");

// The user a control call names by "userId" or "username"; 0 (everyone) when it names none.
qint64 targetUser(Store &store, const QJsonObject &body)
{
    // "username" wins when both keys are present, and an unknown name is an error. It must not
    // fall through to 0, which would turn a typo into an action on everyone.
    if (body.contains(QLatin1String("username"))) {
        const User *user = store.userByName(body.value(QLatin1String("username")).toString());
        if (!user)
            throw HttpError{404, QStringLiteral("Пользователь не найден"), {}};
        return user->id;
    }
    const QJsonValue id = body.value(QLatin1String("userId"));
    if (id.isUndefined() || id.isNull())
        return 0;
    // The type is checked first, so a quoted id such as "12" gives 404 without a lookup.
    if (!id.isDouble() || !store.user(id.toInteger()))
        throw HttpError{404, QStringLiteral("Пользователь не найден"), {}};
    return id.toInteger();
}

// QJsonDocument holds only an array or an object, hence the two branches. Callers check for one of
// these first; another kind of value would come out as {}.
QByteArray compactJson(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// An absent key and an explicit null both give nullopt, so each caller picks its own default with
// value_or. A value of another type is a 400.
std::optional<int> optionalInt(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        throw HttpError{400, kBadRequest, {}};
    return static_cast<int>(value.toInteger());
}

} // namespace

void addControlRoutes(DevServer &server)
{
    Store &store = server.store();
    Router &router = server.router();
    constexpr auto open = Router::Access::Public;

    // {"path": regex, "method"?, "delayMs"?, "status"?, "body"? (text or JSON),
    //  "contentType"?, "truncateAfter"?, "times"?}
    router.add(
        "POST", "/_control/fault",
        [&server](Call &call) {
            const QJsonObject body = call.object();
            FaultRule rule;
            // Upper-cased, so "get" is stored as "GET"; without the key the method stays empty.
            rule.method = body.value(QLatin1String("method")).toString().toUpper().toLatin1();
            rule.path = QRegularExpression(body.value(QLatin1String("path")).toString());
            // Checked before the rule is handed over, so a broken pattern never reaches the
            // server's list. A missing "path" gives an empty pattern, which is valid and passes.
            if (!rule.path.isValid())
                throw HttpError{400, QStringLiteral("Некорректное выражение пути"), {}};
            rule.delayMs = optionalInt(body, "delayMs").value_or(0);
            rule.status = optionalInt(body, "status");
            const QJsonValue payload = body.value(QLatin1String("body"));
            // Text is taken as it is and JSON is written compactly, so both "oops" and {"a":1}
            // work as bodies. Anything else leaves the body empty.
            rule.body = payload.isString()                        ? payload.toString().toUtf8()
                        : payload.isObject() || payload.isArray() ? compactJson(payload)
                                                                  : QByteArray();
            if (body.value(QLatin1String("contentType")).isString())
                rule.contentType = body.value(QLatin1String("contentType")).toString().toUtf8();
            rule.truncateAfter = optionalInt(body, "truncateAfter").value_or(-1);
            rule.times = optionalInt(body, "times").value_or(1);
            server.addFault(std::move(rule));
            return emptyReply();
        },
        open);

    router.add(
        "POST", "/_control/clear",
        [&server](Call &) {
            server.clearFaults();
            return emptyReply();
        },
        open);

    // {"token"} ends one session; {"userId"} or {"username"} every session of that user.
    router.add(
        "POST", "/_control/revoke",
        [&server, &store](Call &call) {
            const QJsonObject body = call.object();
            int revoked = 0;
            // A token in the body takes precedence, and any user named beside it is ignored.
            if (body.value(QLatin1String("token")).isString()) {
                revoked = server.revokeToken(body.value(QLatin1String("token")).toString()) ? 1 : 0;
            } else {
                const qint64 userId = targetUser(store, body);
                // Here 0 is refused, unlike in close and push: ending everyone's sessions has to
                // be asked for user by user.
                if (userId == 0)
                    throw HttpError{400, kBadRequest, {}};
                revoked = server.revokeSessions(userId);
            }
            return jsonReply(QJsonObject{{"revoked", revoked}});
        },
        open);

    // {"userId" or "username"?, "code"?}: without a user, every socket closes.
    router.add(
        "POST", "/_control/close",
        [&server, &store](Call &call) {
            // A blank body counts as an empty object, so a bare POST closes every socket with code
            // 1001.
            const QJsonObject body = call.body.trimmed().isEmpty() ? QJsonObject{} : call.object();
            server.closeSockets(targetUser(store, body), optionalInt(body, "code").value_or(1001));
            return emptyReply();
        },
        open);

    // {"userId" or "username"?} with one of "event" (any JSON, sent as text), "text" (sent as
    // it is, JSON or not) or "binary" (Base64 of a binary frame).
    router.add(
        "POST", "/_control/push",
        [&server, &store](Call &call) {
            const QJsonObject body = call.object();
            const qint64 userId = targetUser(store, body);
            const QJsonValue event = body.value(QLatin1String("event"));
            const QJsonValue text = body.value(QLatin1String("text"));
            const QJsonValue binary = body.value(QLatin1String("binary"));
            // The first key that fits wins, in the order event, text, binary. A bare number or
            // string under "event" is passed over, as compactJson writes only objects and arrays.
            if (event.isObject() || event.isArray()) {
                server.pushFrame(userId, compactJson(event), false);
            } else if (text.isString()) {
                server.pushFrame(userId, text.toString().toUtf8(), false);
            } else if (binary.isString()) {
                // Strict decoding: one stray character gives a 400 instead of a frame with bytes
                // silently dropped.
                const auto decoded = QByteArray::fromBase64Encoding(
                    binary.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    throw HttpError{400, kBadRequest, {}};
                server.pushFrame(userId, *decoded, true);
            } else {
                throw HttpError{400, kBadRequest, {}};
            }
            return emptyReply();
        },
        open);
}

} // namespace devserver
