#pragma once

#include "state/app_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace orvell {

// What the sign-in screen sends: registering carries the display name.
struct AuthRequest {
    bool registering = false;
    QString server;
    QString username;
    QString password;
    QString displayName;
};

// The sign-in screen's state and its texts: sign in or register, the server field, the busy
// state and the error under the fields. The screen never navigates: a successful sign-in
// changes the store's phase and the root replaces the screen.
class AuthScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool registering READ registering WRITE setRegistering NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool showServer READ showServer WRITE setShowServer NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString initialServer READ initialServer NOTIFY stateChanged)
    Q_PROPERTY(QString defaultServer READ defaultServer CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString submitText READ submitText NOTIFY changed)
    Q_PROPERTY(QString switchPrompt READ switchPrompt NOTIFY changed)
    Q_PROPERTY(QString switchLink READ switchLink NOTIFY changed)
    Q_PROPERTY(QString serverLink READ serverLink NOTIFY changed)

public:
    using Backend = std::function<QCoro::Task<void>(AuthRequest)>;

    explicit AuthScreenState(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    // Sign-in and registration go to the store unless a backend was given.
    void setState(AppState *state);
    void setBackend(Backend backend) { m_backend = std::move(backend); }

    bool registering() const { return m_registering; }
    void setRegistering(bool registering);
    bool busy() const { return m_busy; }
    bool showServer() const { return m_showServer; }
    void setShowServer(bool show);
    QString error() const { return m_error; }
    // The stored server address, else the default one.
    QString initialServer() const;
    static QString defaultServer();

    QString title() const;
    QString subtitle() const;
    QString submitText() const;
    QString switchPrompt() const;
    QString switchLink() const;
    QString serverLink() const;

    // The mode link: switches the mode and clears the error; the typed texts stay.
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void toggleServer() { setShowServer(!m_showServer); }
    // Ignored while busy, which lasts from a successful sign-in until the screen goes. Empty
    // credentials are caught before anything is sent.
    Q_INVOKABLE void submit(const QString &username, const QString &password,
                            const QString &displayName, const QString &server);

    static inline const QString kEmptyCredentials = QStringLiteral("Введите логин и пароль");

signals:
    void changed();
    void stateChanged();

private:
    QCoro::Task<void> run(AuthRequest request);
    void releaseIfSignedOut();

    QPointer<AppState> m_state;
    Backend m_backend;
    bool m_registering = false;
    bool m_busy = false;
    bool m_signedIn = false; // the last submission succeeded; the screen is about to go
    bool m_showServer = false;
    QString m_error;
};

} // namespace orvell
