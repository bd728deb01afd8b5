#include "always_online.h"
#include "app_host.h"
#include "app_info.h"
#include "appearance/theme.h"
#include "devserver_fixture.h"
#include "fake_desktop.h"
#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "qml_test_support.h"
#include "state/app_state.h"
#include "task_runner.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cmath>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;

// The client's window from an empty profile against the local service: signing in through the
// sign-in screen, the home shell with its live stand-ins, and the connection banner.
class TestHomeFlow : public QObject {
    Q_OBJECT

    test::DemoService m_service;
    QTemporaryDir m_dir;
    Theme m_theme;
    std::unique_ptr<Prefs> m_prefs;
    test::FakeDesktop m_desktop;
    std::unique_ptr<AppState> m_state;
    AppHost m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    template <typename T = QQuickItem>
    T *find(const QString &name) const
    {
        return qobject_cast<T *>(test::findItem(m_window->contentItem(), name));
    }

    // The text box of one of the sign-in card's fields.
    QQuickItem *field(const QString &name) const
    {
        QQuickItem *labeled = find(name);
        return labeled ? labeled->property("field").value<QQuickItem *>() : nullptr;
    }

    void typeInto(QQuickItem *box, const QString &text)
    {
        QVERIFY(box);
        box->forceActiveFocus();
        QTRY_VERIFY(box->hasActiveFocus());
        QMetaObject::invokeMethod(box, "selectAll");
        QTest::keyClick(m_window, Qt::Key_Backspace);
        // Plain ASCII here: QTest types into a window one key at a time.
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
        QCOMPARE(box->property("text").toString(), text);
    }

    bool visibleItem(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        test::useBundledTheme(m_theme);
        QVERIFY(m_service.start());

        // An empty profile: no token, no server address.
        m_prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                          PrefsStore::open(m_dir.path(), "flow")));
        AppStateDeps deps;
        deps.realtime.connectivity = std::make_unique<test::AlwaysOnline>();
        deps.realtime.jitter = [] { return 0.0; };
        m_state = std::make_unique<AppState>(*m_prefs, m_desktop, std::move(deps));
        m_host.setState(m_state.get());
        test::await(m_state->start());
        QCOMPARE(m_state->phase(), AppState::AppPhase::loggedOut);

        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&m_host)}});
        m_engine->load(QUrl(QStringLiteral("qrc:/Orvell/root/Main.qml")));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_host.attach(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QVERIFY(m_window->flags().testFlag(Qt::FramelessWindowHint));
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_host.setState(nullptr);
        m_state.reset();
        Theme::setGlobal(nullptr);
    }

    void signInAndReachHome()
    {
        test::QmlWarningGuard guard;
        QTRY_VERIFY(visibleItem("authScreen"));
        QVERIFY(visibleItem("appTitleBar"));
        QCOMPARE(find("appTitleBar")->height(), 30.0);
        QCOMPARE(find<QObject>("authTitle")->property("text").toString(),
                 QStringLiteral("С возвращением!"));
        // The server field starts hidden, holding the default address.
        QVERIFY(!visibleItem("serverField"));
        QCOMPARE(field("serverField")->property("text").toString(), defaultServerUrl().toString());
        // The user name field has the focus from the start.
        QTRY_VERIFY(field("loginField")->hasActiveFocus());
        QTest::qWait(300); // the cross-fade
        test::saveScreenshot(m_window, QStringLiteral("auth-empty"));

        // Enter with nothing typed is caught before any request.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(visibleItem("authError"));
        QCOMPARE(find<QObject>("authError")->property("text").toString(),
                 QStringLiteral("Введите логин и пароль"));

        // The service's address goes into the server field; a wrong password shows the
        // service's own message under the fields.
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          find("serverLink")->mapToScene(QPointF(4, 4)).toPoint());
        QTRY_VERIFY(visibleItem("serverField"));
        typeInto(field("serverField"), m_service.server.baseUrl().toString());
        typeInto(field("loginField"), QStringLiteral("anna"));
        typeInto(field("passwordField"), QStringLiteral("wrong-pass"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(find<QObject>("authError")->property("text").toString(),
                                  QStringLiteral("Неверное имя пользователя или пароль"), 10'000);
        QTRY_VERIFY(find("authSubmit")->isEnabled());
        QCOMPARE(m_state->phase(), AppState::AppPhase::loggedOut);
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("auth-wrong-password"));

        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));

        // The right one, and Enter: the home screen. Enter again as the screen fades out
        // sends nothing more.
        typeInto(field("passwordField"), test::kDemoPassword);
        const auto signIns = [this] {
            return std::count_if(m_service.server.requests().cbegin(),
                                 m_service.server.requests().cend(), [](const auto &request) {
                                     return request.rawPath == QLatin1String("/api/auth/login");
                                 });
        };
        const auto before = signIns();
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_state->phase() == AppState::AppPhase::ready, 15'000);
        if (find("authScreen"))
            QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(visibleItem("homeScreen"));
        QTRY_VERIFY_WITH_TIMEOUT(m_state->connection() == RealtimeStatus::Connected, 10'000);
        QTRY_VERIFY(!find("authScreen"));
        QCOMPARE(signIns(), before + 1);
        QCOMPARE(m_prefs->serverUrl().value_or(QString()),
                 AppState::normaliseServer(m_service.server.baseUrl().toString()));

        // The stand-ins show the store's live data.
        const GuildPtr guild = m_state->selectedGuild();
        QVERIFY(guild);
        QTRY_COMPARE(find<QObject>("sidebarTitle")->property("text").toString(), guild->name);
        QVERIFY(find(QStringLiteral("railTile-") + guild->name));
        const ChannelPtr channel = m_state->selectedChannel();
        QVERIFY(channel);
        QTRY_COMPARE(find<QObject>("channelTitle")->property("text").toString(), channel->name);
        // Wide: the member list is beside the chat.
        QVERIFY(visibleItem("membersRightPane"));
        QVERIFY(!visibleItem("membersLeftPane"));
        QTRY_COMPARE(find("connectionBanner")->height(), 0.0);
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("home"));
        const QStringList homeMarked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(homeMarked.isEmpty(), qPrintable(homeMarked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void bannerFollowsTheConnection()
    {
        test::QmlWarningGuard guard;
        QVERIFY(visibleItem("homeScreen"));
        QQuickItem *banner = find("connectionBanner");
        QVERIFY(banner);
        QCOMPARE(banner->height(), 0.0);

        m_service.server.closeSockets();
        QTRY_VERIFY_WITH_TIMEOUT(m_state->connection() != RealtimeStatus::Connected, 5'000);
        QTRY_COMPARE(banner->height(), 28.0);
        test::saveScreenshot(m_window, QStringLiteral("home-reconnecting"));

        // Greeted again after the first retry.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->connection() == RealtimeStatus::Connected, 10'000);
        QTRY_COMPARE(banner->height(), 0.0);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void selectingUpdatesTheStandIns()
    {
        test::QmlWarningGuard guard;
        QVERIFY(m_state->guilds().size() >= 2);
        const GuildPtr other = m_state->guilds().at(1) == m_state->selectedGuild()
                                   ? m_state->guilds().at(0)
                                   : m_state->guilds().at(1);
        QQuickItem *tile = find(QStringLiteral("railTile-") + other->name);
        QVERIFY(tile);
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        QTRY_COMPARE(m_state->selectedGuild(), other);
        QTRY_COMPARE(find<QObject>("sidebarTitle")->property("text").toString(), other->name);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void phoneLayout()
    {
        test::QmlWarningGuard guard;
        m_window->setMinimumSize(QSize(360, 560));
        m_window->resize(600, 800);
        QTRY_VERIFY(visibleItem("phoneLayout"));
        QTRY_VERIFY(visibleItem("phoneListPage"));
        QVERIFY(!visibleItem("phoneMainPage"));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("home-phone-list"));

        // Opening a channel shows the chat page, with the back arrow.
        const ChannelPtr channel = m_state->selectedChannel();
        QVERIFY(channel);
        m_state->selectChannel(*channel);
        QTRY_VERIFY(visibleItem("phoneMainPage"));
        QVERIFY(!visibleItem("phoneListPage"));
        QVERIFY(!visibleItem("membersRightPane"));
        QVERIFY(!visibleItem("membersLeftPane"));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("home-phone-main"));

        m_window->setMinimumSize(QSize(940, 560));
        m_window->resize(1280, 800);
        QTRY_VERIFY(!find("phoneLayout"));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // A channel with a long history: scrolled to the top it pages back to the channel's
    // intro; scrolled away, others' new messages are counted on the button that glides back.
    void readingAChannel()
    {
        test::QmlWarningGuard guard;
        const qint64 channelId = m_service.channel(QStringLiteral("общий")).id;
        m_state->selectChannel(*m_state->channelById(channelId));
        const ChannelMessagesPtr history = m_state->messagesFor(channelId);
        QTRY_VERIFY_WITH_TIMEOUT(history->loaded() && !history->loading(), 10'000);
        QQuickItem *list = find("messageList");
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(history->hasMore());
        const qsizetype firstPage = history->size();
        test::saveScreenshot(m_window, QStringLiteral("chat-channel"));

        // Up to the top: older pages come in until the intro stands above the oldest.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QMetaObject::invokeMethod(list, "positionViewAtEnd");
                return !history->hasMore() && !history->loading() && visibleItem("channelIntro");
            }(),
            20'000);
        QVERIFY(history->size() > firstPage);
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("chat-top"));

        // Away from the present, a message from someone else is counted.
        QQuickItem *jump = find("jumpToPresent");
        QVERIFY(jump);
        QTRY_VERIFY(jump->isVisible());
        const QString boris = m_service.token(QStringLiteral("boris"));
        const auto posted =
            m_service.raw("POST", QStringLiteral("/api/channels/%1/messages").arg(channelId), boris,
                          R"({"content":"Кто со мной **обедать**?"})");
        QCOMPARE(posted.status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(jump->property("counting").toBool(), 10'000);
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("chat-away"));

        // The button glides back to the newest message.
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            jump->mapToScene(QPointF(jump->width() / 2, jump->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!jump->isVisible(), 5'000);
        QTRY_VERIFY(std::abs(list->property("offset").toDouble()) < 1);
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("chat-present"));
        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

QTEST_MAIN(TestHomeFlow)
#include "tst_home_flow.moc"
