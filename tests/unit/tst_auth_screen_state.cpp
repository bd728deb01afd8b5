/*
 * Drives AuthScreenState without a window or a server, by giving it a scripted backend. A submit
 * that passes the check for empty fields goes to the FakeBackend, which records it, waits 30 ms
 * and then succeeds or throws. The tests look at the state twice: straight after submit(), for
 * what must change at once, and after the answer, for the busy flag and the error text. The
 * recorded requests show what was sent and how often.
 */
#include "api/api_exception.h"
#include "auth_model.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <stdexcept>

using namespace orvell;
using namespace std::chrono_literals;

// A backend that records each request and answers after a short delay with `failure`.
struct FakeBackend {
    // Filled before the delay, so its size tells how many requests were started, answered or not.
    QList<AuthRequest> requests;
    // Called when the answer is due and expected to throw. Left empty, the request succeeds. It is
    // looked up after the delay, so it has to stay in place until then.
    std::function<void()> failure;
    int answered = 0;

    AuthScreenState::Backend function()
    {
        return [this](AuthRequest request) -> QCoro::Task<void> {
            requests.append(request);
            co_await QCoro::sleepFor(30ms);
            // Counted before failure() can throw, so failed answers are included.
            ++answered;
            if (failure)
                failure();
        };
    }
};

class TestAuthScreenState : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("sign in") << false
                                 << QStringList{"С возвращением!", "Мы так рады видеть вас снова!",
                                                "Вход", "Нужна учётная запись?",
                                                "Зарегистрироваться"};
        QTest::newRow("register") << true
                                  << QStringList{"Создать учётную запись", "Займёт меньше минуты",
                                                 "Продолжить", "Уже есть учётная запись?", "Войти"};
    }
    void texts()
    {
        QFETCH(bool, registering);
        QFETCH(QStringList, texts);
        AuthScreenState state;
        state.setRegistering(registering);
        // The extra parentheses keep the commas of the braced list from being read by the macro as
        // separate arguments.
        QCOMPARE((QStringList{state.title(), state.subtitle(), state.submitText(),
                              state.switchPrompt(), state.switchLink()}),
                 texts);
        QCOMPARE(state.serverLink(), QStringLiteral("Сервер"));
        state.toggleServer();
        QCOMPARE(state.serverLink(), QStringLiteral("Скрыть сервер"));
        // With no server set, the field starts with the default one, and showing or hiding the
        // server does not change that.
        QCOMPARE(state.initialServer(), AuthScreenState::defaultServer());
    }

    void emptyCredentialsSendNothing_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << ""
                                    << "";
        // The name is trimmed before it is tested, so three spaces count as empty and the entry is
        // refused although a password is given.
        QTest::newRow("blank user name") << "   "
                                         << "secret";
        QTest::newRow("empty password") << "anna"
                                        << "";
    }
    void emptyCredentialsSendNothing()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        FakeBackend backend;
        AuthScreenState state;
        state.setBackend(backend.function());
        state.submit(username, password, {}, QStringLiteral("https://chat.example"));
        // The refusal is immediate, with no trip through the event loop, and leaves the state
        // ready for another try.
        QCOMPARE(state.error(), QStringLiteral("Введите логин и пароль"));
        QVERIFY(!state.busy());
        // Gives a request that was wrongly put off to the event loop time to show up before the
        // list is checked.
        QTest::qWait(50);
        QVERIFY(backend.requests.isEmpty());
    }

    void sendsTrimmedNameAndTypedPassword_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::newRow("sign in") << false;
        QTest::newRow("register") << true;
    }
    void sendsTrimmedNameAndTypedPassword()
    {
        QFETCH(bool, registering);
        FakeBackend backend;
        AuthScreenState state;
        state.setBackend(backend.function());
        state.setRegistering(registering);
        // Each text has its own kind of surplus: spaces around both names and the password, and a
        // trailing slash on the server.
        state.submit(QStringLiteral("  anna "), QStringLiteral(" pass "),
                     QStringLiteral("  Анна  "), QStringLiteral("chat.example/"));
        // The state is busy as soon as submit() returns, which is what blocks a second press
        // before the answer.
        QVERIFY(state.busy());
        QVERIFY(state.error().isEmpty());
        QTRY_COMPARE(backend.answered, 1);
        QCOMPARE(backend.requests.size(), 1);
        const AuthRequest &request = backend.requests.first();
        QCOMPARE(request.registering, registering);
        QCOMPARE(request.username, QStringLiteral("anna"));
        // Spaces may be part of a password, so " pass " is sent as typed while the name loses its
        // spaces.
        QCOMPARE(request.password, QStringLiteral(" pass "));
        // The display name is trimmed and passed on in both modes; the registering flag tells the
        // backend which kind of request it is.
        QCOMPARE(request.displayName, QStringLiteral("Анна"));
        // The store normalises the server text.
        QCOMPARE(request.server, QStringLiteral("chat.example/"));
    }

    void failuresShowTheirText_data()
    {
        // Kind 0 throws an ApiException and kind 1 a plain std::runtime_error. Both must end with
        // their own text on the screen, so the state cannot handle just the service's exceptions.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("service's message") << 0 << "Неверное имя пользователя или пароль";
        QTest::newRow("no connection") << 0 << "Нет соединения с сервером";
        QTest::newRow("other error") << 1 << "broken";
    }
    void failuresShowTheirText()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        FakeBackend backend;
        backend.failure = [kind, message] {
            if (kind == 0)
                throw ApiException(401, message);
            throw std::runtime_error(message.toStdString());
        };
        AuthScreenState state;
        state.setBackend(backend.function());
        state.submit(QStringLiteral("anna"), QStringLiteral("wrong"), {}, {});
        // A failure ends the busy state, which allows the next attempt; a success does not, as
        // submitWhileBusySendsOnce shows.
        QTRY_VERIFY(!state.busy());
        QCOMPARE(state.error(), message);

        // The next attempt clears it at once.
        backend.failure = {};
        // The error is compared twice: right after submit(), when the old text must be gone, and
        // after the answer, when a success must not have set a new one.
        state.submit(QStringLiteral("anna"), QStringLiteral("right"), {}, {});
        QVERIFY(state.error().isEmpty());
        QTRY_COMPARE(backend.answered, 2);
        QVERIFY(state.error().isEmpty());
    }

    // Enter pressed again while the request runs, and again after it succeeded while the screen
    // is still fading out: one request.
    void submitWhileBusySendsOnce()
    {
        FakeBackend backend;
        AuthScreenState state;
        state.setBackend(backend.function());
        state.submit(QStringLiteral("anna"), QStringLiteral("pw"), {}, {});
        // Dropped because the first request is still running. Without that rule a double press
        // would register or sign in twice.
        state.submit(QStringLiteral("anna"), QStringLiteral("pw"), {}, {});
        QTRY_COMPARE(backend.answered, 1);
        // Still busy after a success. This alone stops the third submit, so clearing the flag on
        // success would send a second request.
        QVERIFY(state.busy());
        state.submit(QStringLiteral("anna"), QStringLiteral("pw"), {}, {});
        QTest::qWait(50);
        QCOMPARE(backend.requests.size(), 1);
        QVERIFY(state.error().isEmpty());
    }

    void switchingModeClearsTheErrorOnly()
    {
        AuthScreenState state;
        // Empty fields are refused before the backend is needed, so this test can get an error
        // without setting one.
        state.submit({}, {}, {}, {});
        QVERIFY(!state.error().isEmpty());
        state.toggleMode();
        QVERIFY(state.registering());
        QVERIFY(state.error().isEmpty());
        state.toggleMode();
        QVERIFY(!state.registering());
    }

    void screenGoneBeforeTheAnswer()
    {
        FakeBackend backend;
        backend.failure = [] {
            throw ApiException(0, QStringLiteral("Нет соединения с сервером"));
        };
        // Held by pointer so that the screen can be destroyed in the middle of the 30 ms delay.
        // The request was recorded before that delay, so the count of one does not depend on the
        // answer.
        auto state = std::make_unique<AuthScreenState>();
        state->setBackend(backend.function());
        state->submit(QStringLiteral("anna"), QStringLiteral("pw"), {}, {});
        state.reset();
        // The answer arrives for a screen that no longer exists; nothing may touch it.
        QTest::qWait(80);
        QCOMPARE(backend.requests.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAuthScreenState)
#include "tst_auth_screen_state.moc"
