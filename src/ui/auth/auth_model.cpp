#include "auth_model.h"

#include "api/api_exception.h"
#include "app_info.h"
#include "detach.h"

#include <exception>

namespace orvell {

AuthScreenState::AuthScreenState(QObject *parent)
    : QObject(parent)
{}

void AuthScreenState::setState(AppState *state)
{
    if (m_state == state)
        return;
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    // A session that ends again while this screen is still on its way out (a refused bootstrap
    // within the fade) brings the same form back: it must then take input again.
    if (m_state)
        connect(m_state, &AppState::changed, this, &AuthScreenState::releaseIfSignedOut);
    emit stateChanged();
}

void AuthScreenState::releaseIfSignedOut()
{
    if (!m_signedIn || !m_state || m_state->phase() != AppState::AppPhase::loggedOut)
        return;
    m_signedIn = false;
    m_busy = false;
    emit changed();
}

void AuthScreenState::setRegistering(bool registering)
{
    if (m_registering == registering)
        return;
    m_registering = registering;
    emit changed();
}

void AuthScreenState::setShowServer(bool show)
{
    if (m_showServer == show)
        return;
    m_showServer = show;
    emit changed();
}

QString AuthScreenState::initialServer() const
{
    // The store's address is the stored one, or the default when none is stored.
    return m_state ? m_state->api().baseUrl() : defaultServer();
}

QString AuthScreenState::defaultServer()
{
    return defaultServerUrl().toString();
}

QString AuthScreenState::title() const
{
    return m_registering ? QStringLiteral("Создать учётную запись")
                         : QStringLiteral("С возвращением!");
}

QString AuthScreenState::subtitle() const
{
    return m_registering ? QStringLiteral("Займёт меньше минуты")
                         : QStringLiteral("Мы так рады видеть вас снова!");
}

QString AuthScreenState::submitText() const
{
    return m_registering ? QStringLiteral("Продолжить") : QStringLiteral("Вход");
}

QString AuthScreenState::switchPrompt() const
{
    return m_registering ? QStringLiteral("Уже есть учётная запись?")
                         : QStringLiteral("Нужна учётная запись?");
}

QString AuthScreenState::switchLink() const
{
    return m_registering ? QStringLiteral("Войти") : QStringLiteral("Зарегистрироваться");
}

QString AuthScreenState::serverLink() const
{
    return m_showServer ? QStringLiteral("Скрыть сервер") : QStringLiteral("Сервер");
}

void AuthScreenState::toggleMode()
{
    m_registering = !m_registering;
    m_error.clear();
    emit changed();
}

void AuthScreenState::submit(const QString &username, const QString &password,
                             const QString &displayName, const QString &server)
{
    if (m_busy)
        return;
    AuthRequest request;
    request.registering = m_registering;
    request.server = server;
    request.username = username.trimmed();
    request.password = password;
    request.displayName = displayName.trimmed();
    if (request.username.isEmpty() || request.password.isEmpty()) {
        m_error = kEmptyCredentials;
        emit changed();
        return;
    }
    m_busy = true;
    m_error.clear();
    emit changed();
    detach(run(std::move(request)), "sign-in");
}

QCoro::Task<void> AuthScreenState::run(AuthRequest request)
{
    QPointer<AuthScreenState> self(this);
    // Held here: the screen, and the backend with it, may go while the request runs.
    const Backend backend = m_backend;
    const QPointer<AppState> state = m_state;
    QString failure;
    try {
        if (backend) {
            co_await backend(std::move(request));
        } else if (state) {
            if (request.registering)
                co_await state->registerAccount(request.server, request.username, request.password,
                                                request.displayName);
            else
                co_await state->login(request.server, request.username, request.password);
        }
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The screen may be gone: a successful sign-in replaces it.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // Stay busy until the screen goes, so that a second Enter during the fade sends nothing.
        m_signedIn = true;
        releaseIfSignedOut();
        co_return;
    }
    m_busy = false;
    m_error = failure;
    emit changed();
}

} // namespace orvell
