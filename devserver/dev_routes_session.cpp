/*
 * Signs callers in: login and registration are public, take JSON text fields and both finish in
 * sessionReply(), which opens a session and returns its token beside the user. The token then
 * identifies the caller on later requests, and /api/me counts on call.userId having been set from
 * it before the handler runs. Handlers refuse by throwing HttpError, which DevServer::route()
 * turns into the error reply.
 */
#include "dev_server.h"

#include <QRegularExpression>

namespace devserver {

namespace {

const QRegularExpression kUsername(QStringLiteral("^[A-Za-z0-9_.]{2,32}$"));

// A missing key reads as an undefined value and is refused like a number or null. An empty string
// passes, so callers check the content themselves.
QString requiredText(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        throw HttpError{400, QStringLiteral("Некорректный запрос"), {}};
    return value.toString();
}

HttpReply sessionReply(Store &store, const User &user)
{
    return jsonReply(
        QJsonObject{{"token", store.openSession(user.id)}, {"user", store.userJson(user)}});
}

} // namespace

void addSessionRoutes(DevServer &server)
{
    Store &store = server.store();
    Router &router = server.router();

    router.add(
        "POST", "/api/auth/login",
        [&store](Call &call) {
            const QJsonObject body = call.object();
            const QString username = requiredText(body, "username").trimmed();
            const QString password = requiredText(body, "password");
            const User *user = store.userByName(username);
            // An unknown name and a wrong password share one answer, so the reply does not tell
            // which of the two was wrong.
            if (!user || !store.checkPassword(*user, password))
                throw HttpError{401, QStringLiteral("Неверное имя пользователя или пароль"), {}};
            return sessionReply(store, *user);
        },
        Router::Access::Public);

    router.add(
        "POST", "/api/auth/register",
        [&store](Call &call) {
            const QJsonObject body = call.object();
            const QString username = requiredText(body, "username").trimmed();
            const QString password = requiredText(body, "password");
            // Optional: a missing or non-text value becomes an empty string and goes on to
            // addUser() as such.
            const QString displayName = body.value("displayName").toString().trimmed();
            if (!kUsername.match(username).hasMatch())
                throw HttpError{400,
                                QStringLiteral("Имя пользователя: от 2 до 32 латинских букв, "
                                               "цифр, «_» или «.»"),
                                {}};
            if (password.size() < 6)
                throw HttpError{400, QStringLiteral("Пароль должен быть не короче 6 символов"), {}};
            if (displayName.size() > 32)
                throw HttpError{400, QStringLiteral("Отображаемое имя длиннее 32 символов"), {}};
            if (store.userByName(username))
                throw HttpError{409, QStringLiteral("Это имя пользователя уже занято"), {}};
            return sessionReply(store, store.addUser(username, displayName, password));
        },
        Router::Access::Public);

    router.add("GET", "/api/me",
               [&store](Call &call) { return jsonReply(store.meJson(*store.user(call.userId))); });
}

} // namespace devserver
