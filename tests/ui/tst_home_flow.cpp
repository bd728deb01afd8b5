/*
 * Drives one client window through a long user session against a local service, and after an input
 * checks what the QML items show, what the client's state holds, and often what the service itself
 * has stored. The window, the profile and the service are shared by the whole class, and Qt Test
 * runs the slots in declaration order, so a later slot starts from the selection, messages,
 * servers and friendships that earlier ones left behind. Items are found by object name and given
 * mouse and key events through the window. Replies and realtime events arrive through the event
 * loop, so results are awaited with the QTRY macros. The slots between opening and closing also
 * hold a guard whose collected QML warnings have to be empty at their end.
 */
#include "app_info.h"
#include "appearance/theme.h"
#include "client_window.h"
#include "dev_media.h"
#include "devserver_fixture.h"
#include "fake/fake_engine.h"
#include "fake_desktop.h"
#include "mirror_fixture.h"
#include "note_recorder.h"
#include "painted_items.h"
#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "qml_test_support.h"
#include "state/app_state.h"
#include "task_runner.h"
#include "voice/voice_controller.h"
#include "voice_file.h"

#include <QAudioDevice>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cmath>
#include <functional>

// Statically linked QML plugins need these references: without them the linker may drop the
// plugins' code, and the engine would not find the types their modules register.
Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;

// The client's window from an empty profile against the local service: signing in through the
// sign-in screen, the home shell with its live stand-ins, and the connection banner.
class TestHomeFlow : public QObject {
    Q_OBJECT

    test::ClientWindow m_ui;
    // These references bind to fields of m_ui, which has to stay declared above them because
    // members are initialised in declaration order.
    test::DemoService &m_service = m_ui.service;
    // A reference to the owning pointer, not to the object it holds: the tests then see whatever
    // the pointer holds at the time of use, even if it is filled or replaced after this class is
    // built.
    std::unique_ptr<Prefs> &m_prefs = m_ui.prefs;
    test::FakeDesktop &m_desktop = m_ui.desktop;
    std::unique_ptr<AppState> &m_state = m_ui.state;
    media::FakeEngine &m_media = m_ui.media;
    std::unique_ptr<VoiceController> &m_voice = m_ui.voice;
    AppHost &m_host = m_ui.host;
    // Again a reference to the pointer itself. The helpers below dereference it without a check,
    // so they may be called only once the window has been opened.
    QQuickWindow *&m_window = m_ui.window;

    // Searches from the content item by object name and casts the result, so it gives null both
    // when nothing is found and when the item is no T. It says nothing about visibility: a hidden
    // item is returned too. Callers that only read properties ask for a QObject.
    template <typename T = QQuickItem>
    T *find(const QString &name) const
    {
        return qobject_cast<T *>(test::findItem(m_window->contentItem(), name));
    }

    // The text box of one of the sign-in card's fields.
    QQuickItem *field(const QString &name) const
    {
        // The object name belongs to the labelled wrapper, while the box that takes the keys is
        // handed out by its "field" property. A missing wrapper gives null.
        QQuickItem *labeled = find(name);
        return labeled ? labeled->property("field").value<QQuickItem *>() : nullptr;
    }

    // QVERIFY returns from the function it stands in, which here is the helper. By default a
    // failure is recorded against the running test, but the calling slot goes on to its next
    // statement.
    void typeInto(QQuickItem *box, const QString &text) { QVERIFY(m_ui.typeInto(box, text)); }

    bool visibleItem(const QString &name) const
    {
        // isVisible() takes the ancestors into account, so an item inside a hidden page counts as
        // hidden. A missing item also gives false, which means that a negated check cannot tell
        // hidden from removed; where removal matters, the tests check that find() gives null.
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }

    // The first item of that name that is shown (sidebars keep a hidden twin of some).
    QQuickItem *shown(const QString &name, QQuickItem *root = nullptr) const
    {
        return m_ui.shown(name, root);
    }

    // Aims at the middle of the item, mapped from its own coordinates to the window's. The event
    // goes to whatever lies at that point, so the item has to be on screen, uncovered and at rest
    // when this is called.
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY(item);
        QTest::mouseClick(
            m_window, button, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Waits for a shown item of that name and clicks it. Items a view has just replaced linger
    // until their deferred deletion, so that runs first.
    void clickShown(const QString &name) { QVERIFY2(m_ui.clickShown(name), qPrintable(name)); }

    // The text box of a dialog's labelled field.
    QQuickItem *dialogField(const QString &name)
    {
        // Goes through shown() where field() uses find(), so a form that is hidden but still in
        // the tree under the same name is passed over.
        QQuickItem *labeled = shown(name);
        return labeled ? labeled->property("field").value<QQuickItem *>() : nullptr;
    }

    // Lists only the channels outside a category, in the order the client holds them. That order
    // is what dragging changes.
    QStringList channelOrder(const GuildPtr &guild) const
    {
        QStringList names;
        for (const ChannelPtr &channel : guild->channelsIn(std::nullopt))
            names << channel->name;
        return names;
    }

    // The tile of a loaded message in the open channel's list.
    QQuickItem *tileOf(qint64 id) const
    {
        // A message can be in the history without having a tile at the moment, and then the result
        // is null. That is why the tests first scroll the list to the present and wait until this
        // returns something.
        QQuickItem *list = find("messageList");
        if (!list)
            return nullptr;
        // Tiles share one object name, so a lookup by name could not tell them apart. The walk
        // goes depth first and stops descending as soon as `found` is set. It is a std::function
        // because the lambda calls itself, which a lambda held in a plain auto variable cannot do
        // through its own name.
        QQuickItem *found = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (found)
                return;
            // QML numbers are doubles, so the id is read as one and converted back before
            // comparing. Integers up to 2^53 survive that unchanged.
            if (item->objectName() == QLatin1String("messageTile") &&
                qint64(item->property("messageId").toDouble()) == id) {
                found = item;
                return;
            }
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(list);
        return found;
    }

    // Hovers a message's tile and clicks an entry of its action bar.
    void pressAction(qint64 id, const QString &entry, Qt::KeyboardModifiers keys = {})
    {
        // The order matters here: the bar's buttons are waited for only after the tile reports the
        // hover, and a button's place is worked out only once it is visible, since its layout is
        // not settled before that.
        QQuickItem *tile = tileOf(id);
        QVERIFY(tile);
        // The point lies 200 across and 20 down inside the tile, so the tile has to be at least
        // that large and that part of it inside the window.
        QTest::mouseMove(m_window, tile->mapToScene(QPointF(200, 20)).toPoint());
        QTRY_VERIFY(tile->property("hovered").toBool());
        QQuickItem *button = test::findItem(tile, entry);
        QVERIFY2(button, qPrintable(entry));
        QTRY_VERIFY(button->isVisible());
        const QPoint at = button->mapToScene(QPointF(button->width() / 2, 14)).toPoint();
        // The pointer moves onto the button before the click, as a real one would, so the hover is
        // in place when the press comes. The modifiers go with the click itself; Shift on the
        // delete entry, for example, skips the confirmation.
        QTest::mouseMove(m_window, at);
        QTest::mouseClick(m_window, Qt::LeftButton, keys, at);
    }

    // Clicks the first spot of a shown text under `root` whose link is `link`.
    bool clickLink(QQuickItem *root, const QString &link)
    {
        // A hidden branch is left out whole, so its links cannot be hit. A null root counts as no
        // match.
        if (!root || !root->isVisible())
            return false;
        // Texts that can report links are recognised by having this method, not by their type. The
        // lookup wants the normalised signature, with types only and no spaces, and gives -1 when
        // there is no such method.
        if (root->metaObject()->indexOfMethod("linkAt(qreal,qreal)") >= 0) {
            // The text is probed on a grid, 3 pixels apart across and 4 down, starting at (1, 2).
            // In a text 10 wide the columns are 1, 4 and 7. A link narrower or lower than the step
            // could fall between two probes.
            for (qreal y = 2; y < root->height(); y += 4) {
                for (qreal x = 1; x < root->width(); x += 3) {
                    QString at;
                    QMetaObject::invokeMethod(root, "linkAt", Q_RETURN_ARG(QString, at),
                                              Q_ARG(qreal, x), Q_ARG(qreal, y));
                    if (at == link) {
                        const QPoint point = root->mapToScene(QPointF(x, y)).toPoint();
                        // The click lands on the very point where the probe found the link, so it
                        // does not depend on how the link's text is wrapped over lines.
                        QTest::mouseMove(m_window, point);
                        QTest::mouseClick(m_window, Qt::LeftButton, {}, point);
                        return true;
                    }
                }
            }
        }
        // The search goes on depth first through the children, and the first hit ends it, so at
        // most one click is made per call.
        for (QQuickItem *child : root->childItems())
            if (clickLink(child, link))
                return true;
        return false;
    }

    // Clicks a shown item until `done` holds: under load a click that lands while the stage
    // lays itself out again can be lost. Fails after three tries.
    void clickUntil(const QString &name, const std::function<bool()> &done)
    {
        // `done` is asked before the first click, so a condition that already holds causes no
        // click at all. This matters for toggles, where an extra click would undo the state. For
        // the same reason a click gets three seconds to take effect before another is tried.
        for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
            clickShown(name);
            if (QTest::qWaitFor(done, 3000))
                break;
        }
        // Asked once more after the loop, because the loop ends the same way after success and
        // after the third try.
        QVERIFY2(done(), qPrintable(name));
    }

private slots:
    // If this fails, Qt Test runs none of the test slots, so they may rely on an open window.
    void initTestCase()
    {
        // An empty profile: no token, no server address.
        QVERIFY(m_ui.open(QSize()));
        QCOMPARE(m_state->phase(), AppState::AppPhase::loggedOut);
        QVERIFY(m_window->flags().testFlag(Qt::FramelessWindowHint));
    }

    void cleanupTestCase() { m_ui.close(); }

    // Has to stay the first test slot: the later ones need the signed-in user, the connection and
    // the home screen that it leaves behind.
    void signInAndReachHome()
    {
        // Gathers QML warnings while it is in scope. They are checked in the slot's last line, so
        // a broken binding in any step fails the test even when the visible result is right.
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
        // The error stays visible from here on, which is why the next step waits for its text and
        // not for its visibility.
        QTRY_VERIFY(visibleItem("authError"));
        QCOMPARE(find<QObject>("authError")->property("text").toString(),
                 QStringLiteral("Введите логин и пароль"));

        // The service's address goes into the server field; a wrong password shows the
        // service's own message under the fields.
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          find("serverLink")->mapToScene(QPointF(4, 4)).toPoint());
        // The field has to be shown before text is typed into it, since a hidden item cannot take
        // the focus that key events follow.
        QTRY_VERIFY(visibleItem("serverField"));
        typeInto(field("serverField"), m_service.server.baseUrl().toString());
        typeInto(field("loginField"), QStringLiteral("anna"));
        typeInto(field("passwordField"), QStringLiteral("wrong-pass"));
        QTest::keyClick(m_window, Qt::Key_Return);
        // The reply comes from the service, so this gets ten seconds. Comparing the text also
        // makes sure that the message of the empty try has been replaced.
        QTRY_COMPARE_WITH_TIMEOUT(find<QObject>("authError")->property("text").toString(),
                                  QStringLiteral("Неверное имя пользователя или пароль"), 10'000);
        // Waits until the form takes input again; the next Enter is meant to send a request.
        QTRY_VERIFY(find("authSubmit")->isEnabled());
        QCOMPARE(m_state->phase(), AppState::AppPhase::loggedOut);
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("auth-wrong-password"));

        // The list is joined into the failure message, one entry per line, so a failure says which
        // texts are concerned.
        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));

        // The right one, and Enter: the home screen. Enter again as the screen fades out
        // sends nothing more.
        typeInto(field("passwordField"), test::kDemoPassword);
        // Counts login requests in the service's whole log. The try with the wrong password is
        // already in it, so the check further down compares with the count taken just before, not
        // with a fixed total.
        const auto signIns = [this] {
            return std::count_if(m_service.server.requests().cbegin(),
                                 m_service.server.requests().cend(), [](const auto &request) {
                                     return request.rawPath == QLatin1String("/api/auth/login");
                                 });
        };
        const auto before = signIns();
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_state->phase() == AppState::AppPhase::ready, 15'000);
        // The screen may be gone by now. The second Enter is sent only while it is still in the
        // tree, otherwise the key would go to the home screen.
        if (find("authScreen"))
            QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(visibleItem("homeScreen"));
        // Being ready and being connected are separate: the first is the app's phase, the second
        // the realtime link. The next tests need both.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->connection() == RealtimeStatus::Connected, 10'000);
        // Waits for removal from the tree, not just for hiding. This also gives a second login
        // request time to show up in the log before the count is compared.
        QTRY_VERIFY(!find("authScreen"));
        QCOMPARE(signIns(), before + 1);
        // The address is kept in its normalised form, so the expected value goes through the same
        // function. A missing value becomes an empty string, which fails the comparison and avoids
        // reading an empty optional.
        QCOMPARE(m_prefs->serverUrl().value_or(QString()),
                 AppState::normaliseServer(m_service.server.baseUrl().toString()));

        // The stand-ins show the store's live data.
        const GuildPtr guild = m_state->selectedGuild();
        QVERIFY(guild);
        // The expected names are read from the client's state and not written out here, so the
        // check does not depend on which server and channel happen to be selected after signing
        // in.
        QTRY_COMPARE(find<QObject>("sidebarTitle")->property("text").toString(), guild->name);
        QVERIFY(find(QStringLiteral("railTile-") + guild->name));
        const ChannelPtr channel = m_state->selectedChannel();
        QVERIFY(channel);
        QTRY_COMPARE(find<QObject>("channelTitle")->property("text").toString(), channel->name);
        // Wide: the member list is beside the chat.
        QVERIFY(visibleItem("membersRightPane"));
        QVERIFY(!visibleItem("membersLeftPane"));
        // The banner stays in the tree all the time and folds to zero height, so its height tells
        // whether it is out.
        QTRY_COMPARE(find("connectionBanner")->height(), 0.0);
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("home"));
        const QStringList homeMarked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(homeMarked.isEmpty(), qPrintable(homeMarked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // Needs the connected home screen of the slot before, and leaves the client connected again
    // for the slots after it.
    void bannerFollowsTheConnection()
    {
        test::QmlWarningGuard guard;
        QVERIFY(visibleItem("homeScreen"));
        QQuickItem *banner = find("connectionBanner");
        QVERIFY(banner);
        QCOMPARE(banner->height(), 0.0);

        // Only the sockets are dropped. The service itself keeps running, so the client can come
        // back by its own retry without any help from the test.
        m_service.server.closeSockets();
        // Any state other than connected will do, since the client may pass through more than one
        // while it retries.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->connection() != RealtimeStatus::Connected, 5'000);
        // The height is awaited and not compared at once, because the banner may still be
        // unfolding. At 28 it is fully out.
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
        // Picks one of the first two servers that is not the selected one. If the second is
        // selected, the first is taken; in any other case the second is, which also holds when a
        // third server or none is selected.
        const GuildPtr other = m_state->guilds().at(1) == m_state->selectedGuild()
                                   ? m_state->guilds().at(0)
                                   : m_state->guilds().at(1);
        QQuickItem *tile = find(QStringLiteral("railTile-") + other->name);
        QVERIFY(tile);
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        // The state changes first and the title follows from it, so both are awaited in that
        // order.
        QTRY_COMPARE(m_state->selectedGuild(), other);
        QTRY_COMPARE(find<QObject>("sidebarTitle")->property("text").toString(), other->name);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    void phoneLayout()
    {
        test::QmlWarningGuard guard;
        // The lower minimum has to come before the resize: 600 is below the minimum width of 940
        // that is set again at the end of this slot.
        m_window->setMinimumSize(QSize(360, 560));
        m_window->resize(600, 800);
        QTRY_VERIFY(visibleItem("phoneLayout"));
        QTRY_VERIFY(visibleItem("phoneListPage"));
        // The narrow layout shows one page at a time, so the two checks belong together here and
        // again after the switch.
        QVERIFY(!visibleItem("phoneMainPage"));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("home-phone-list"));

        // Opening a channel shows the chat page, with the back arrow.
        const ChannelPtr channel = m_state->selectedChannel();
        QVERIFY(channel);
        // This channel is already the selected one. Selecting it again still has to turn to the
        // chat page, so the page follows the act of opening a channel and not a change of the
        // selection.
        m_state->selectChannel(*channel);
        QTRY_VERIFY(visibleItem("phoneMainPage"));
        QVERIFY(!visibleItem("phoneListPage"));
        QVERIFY(!visibleItem("membersRightPane"));
        QVERIFY(!visibleItem("membersLeftPane"));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("home-phone-main"));

        // Back to the wide layout, since later slots use the sidebar and the member list beside
        // the chat. The narrow layout has to leave the tree altogether; hidden duplicates would
        // otherwise remain under its name.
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
        // The id comes from the service's own store, so the test names the channel without
        // depending on what is selected in the client.
        const qint64 channelId = m_service.channel(QStringLiteral("общий")).id;
        m_state->selectChannel(*m_state->channelById(channelId));
        const ChannelMessagesPtr history = m_state->messagesFor(channelId);
        // Both conditions are needed: a page that is still on its way would change the size taken
        // as the first page below.
        QTRY_VERIFY_WITH_TIMEOUT(history->loaded() && !history->loading(), 10'000);
        QQuickItem *list = find("messageList");
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        // A precondition of this test. With the whole history in the first page there would be
        // nothing to page back to, and the growth checked below could not happen.
        QVERIFY(history->hasMore());
        const qsizetype firstPage = history->size();
        test::saveScreenshot(m_window, QStringLiteral("chat-channel"));

        // Up to the top: older pages come in until the intro stands above the oldest.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The end of this list is its oldest message. The call is repeated at each poll
                // because a page that arrives puts a new end beyond the old one. Polling stops
                // when nothing older is left, no request is under way and the intro is visible.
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
        // The message is posted over HTTP with another account's token, so this client learns of
        // it only through its realtime connection and counts it as someone else's.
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
        // The glide may stop at a fraction of a pixel, so anything closer than one pixel counts as
        // being at the newest message.
        QTRY_VERIFY(std::abs(list->property("offset").toDouble()) < 1);
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("chat-present"));
        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // The hovered tile's bar: a quick reaction, an edit saved with Enter, one left with Escape
    // and one emptied (nothing sent), a reply, and deleting with a confirmation (cancelled, then
    // confirmed) and with Shift (at once).
    void messageActions()
    {
        test::QmlWarningGuard guard;
        const qint64 channelId = m_service.channel(QStringLiteral("общий")).id;
        const ChannelMessagesPtr history = m_state->messagesFor(channelId);
        const QString anna = m_service.token(QStringLiteral("anna"));
        // The body is built as a JSON document, so any text is escaped properly. The result is the
        // new message's id, or 0 when the reply carries none.
        const auto post = [&](const QString &text) {
            const auto posted = m_service.raw(
                "POST", QStringLiteral("/api/channels/%1/messages").arg(channelId), anna,
                QJsonDocument(QJsonObject{{"content", text}}).toJson(QJsonDocument::Compact));
            return posted.object().value("id").toInteger();
        };
        // Posted through the signed-in user's own account, since the steps below edit and delete
        // these messages. Each is used up by a different step: the third is edited, the second
        // replied to and then deleted, the first deleted with Shift.
        const qint64 first = post(QStringLiteral("первое"));
        const qint64 second = post(QStringLiteral("второе"));
        const qint64 third = post(QStringLiteral("третье"));
        QTRY_VERIFY_WITH_TIMEOUT(history->byId(third), 10'000);
        QQuickItem *list = find("messageList");
        QVERIFY(list);
        // The pane object holds what the composer and the tiles are busy with. Its editingId is 0
        // when no message is being edited, which is what the edit steps wait for.
        QObject *pane = find("chatView")->property("pane").value<QObject *>();
        QVERIFY(pane);

        // The last test left the list scrolled back.
        QMetaObject::invokeMethod(list, "toPresent");
        QTRY_VERIFY(tileOf(third));
        // The button places are worked out in window coordinates, so the list must have come to
        // rest before a tile is pointed at.
        QTest::qWait(400);
        const auto press = [&](qint64 id, const QString &entry, Qt::KeyboardModifiers keys = {}) {
            pressAction(id, entry, keys);
        };

        // 👍 on the newest.
        press(third, QStringLiteral("action-react-0"));
        // The reaction counts only once it is in the history, so the button's effect is followed
        // all the way from the click to the client's stored message.
        QTRY_VERIFY_WITH_TIMEOUT(!history->byId(third)->reactions.isEmpty(), 10'000);
        QCOMPARE(history->byId(third)->reactions.front().emoji, QStringLiteral("👍"));
        // The tile is looked up afresh at each step and not kept, because a change to the message
        // may rebuild it and leave an old pointer dangling.
        QTRY_VERIFY(test::findItem(tileOf(third), QStringLiteral("reaction-👍")));
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("tile-reacted"));

        // Edit: Enter saves.
        press(third, QStringLiteral("action-edit"));
        QTRY_VERIFY(test::findItem(tileOf(third), QStringLiteral("editField")));
        QQuickItem *field = test::findItem(tileOf(third), QStringLiteral("editField"));
        // Key events go to the window and from there to the item with the focus, so typing has to
        // wait until the editor has it.
        QTRY_VERIFY(field->hasActiveFocus());
        test::saveScreenshot(m_window, QStringLiteral("tile-editing"));
        // Ranging over a QByteArray yields just the three characters; a bare string literal would
        // also yield its terminating zero. They are typed at the end of the existing text, so
        // "третье" becomes "третье ok".
        for (const char c : QByteArray(" ok"))
            QTest::keyClick(m_window, c);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(history->byId(third)->content, QStringLiteral("третье ok"),
                                  10'000);
        QTRY_COMPARE(pane->property("editingId").toDouble(), 0.0);

        // Escape leaves it as it was; an emptied box sends nothing and deletes nothing.
        press(third, QStringLiteral("action-edit"));
        QTRY_VERIFY(test::findItem(tileOf(third), QStringLiteral("editField")));
        QTest::keyClick(m_window, Qt::Key_X);
        QTest::keyClick(m_window, Qt::Key_Escape);
        // The editor has closed once the id is back at 0. Only then does the next line prove
        // something: the typed "x" went nowhere.
        QTRY_COMPARE(pane->property("editingId").toDouble(), 0.0);
        QCOMPARE(history->byId(third)->content, QStringLiteral("третье ok"));
        press(third, QStringLiteral("action-edit"));
        // The old pointer belonged to an editor that has since closed. The wait below assigns and
        // tests in one expression, and the extra pair of parentheses marks the assignment as
        // intended. The same pattern is used wherever a test keeps the item it waited for.
        field = nullptr;
        QTRY_VERIFY((field = test::findItem(tileOf(third), QStringLiteral("editField"))));
        QTRY_VERIFY(field->hasActiveFocus());
        QMetaObject::invokeMethod(field, "selectAll");
        QTest::keyClick(m_window, Qt::Key_Backspace);
        // The number is taken right before Enter, so that only what the key causes can change it.
        const qsizetype requests = m_service.server.requests().size();
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(pane->property("editingId").toDouble(), 0.0);
        // Compared after the editor has closed. The total is counted, not just edits, so a delete
        // request would show here as well.
        QCOMPARE(m_service.server.requests().size(), requests);
        QVERIFY(history->byId(third));

        // Reply.
        press(second, QStringLiteral("action-reply"));
        // Only the reply target is checked. Nothing is sent, and the message replied to is the one
        // deleted next.
        QTRY_COMPARE(qint64(pane->property("replyToId").toDouble()), second);

        // Delete: cancelled, then confirmed.
        press(second, QStringLiteral("action-delete"));
        QTRY_VERIFY(find("deleteMessageDialog"));
        // Gives the dialog time to settle, since the button's place is taken from its current
        // geometry.
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("tile-delete-dialog"));
        QQuickItem *cancel = find("deleteCancel");
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
        // The dialog has to be out of the tree before the same one is opened again, otherwise the
        // next lookup could find the old one.
        QTRY_VERIFY(!find("deleteMessageDialog"));
        QVERIFY(history->byId(second));
        press(second, QStringLiteral("action-delete"));
        QTRY_VERIFY(find("deleteConfirm"));
        QTest::qWait(250);
        QQuickItem *confirm = find("deleteConfirm");
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!history->byId(second), 10'000);

        // Shift: at once.
        press(first, QStringLiteral("action-delete"), Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!history->byId(first), 10'000);
        // The message is already gone at this point, so no dialog can have been needed for it.
        QVERIFY(!find("deleteMessageDialog"));

        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // Typing a mention picked from the list and an emoji shortcode, pasting two files, and
    // sending: the message leaves encoded with both files; a draft waits in its channel.
    void composingAMessage()
    {
        test::QmlWarningGuard guard;
        const qint64 channelId = m_service.channel(QStringLiteral("общий")).id;
        QQuickItem *field = find("composerField");
        QVERIFY(field);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          field->mapToScene(QPointF(40, field->height() / 2)).toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
        // The text is sent as key events carrying one UTF-16 unit each, with no key code, because
        // Cyrillic letters have no plain char for keyClick(). A character outside the basic plane
        // would be split in two, so the emoji below is not typed but comes out of its shortcode.
        const auto typeText = [&](const QString &text) {
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c), {});
        };

        typeText(QStringLiteral("@бор"));
        QTRY_VERIFY(find("suggestions") && find("suggestions")->isVisible());
        QTest::qWait(100);
        test::saveScreenshot(m_window, QStringLiteral("composer-suggestions"));
        // With the suggestions open, Enter picks the entry and does not send the message. The
        // picked name is followed by a space, so typing can go on directly.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("@Борис Петров "));
        typeText(QStringLiteral("держи :smile:"));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("@Борис Петров держи 😄"));
        // Replacing the shortcode shortens the text behind the cursor: 20 units before it plus 7
        // for ":smile:" make 27, and the emoji takes 2 units, which leaves 22. The cursor has to
        // end up there, after the emoji.
        QCOMPARE(field->property("cursorPosition").toInt(),
                 field->property("text").toString().size());

        // Lives until the end of the slot, because the files must still exist while the client
        // reads and uploads them. The folder and its contents go with it.
        QTemporaryDir files;
        QStringList paths;
        for (const QString &name : {QStringLiteral("отчёт.txt"), QStringLiteral("план.txt")}) {
            QFile file(files.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("содержимое " + name.toUtf8());
            paths.append(file.fileName());
        }
        // Not deleted here: the clipboard takes ownership of the data passed to setMimeData().
        auto *clip = new QMimeData;
        clip->setUrls({QUrl::fromLocalFile(paths.at(0)), QUrl::fromLocalFile(paths.at(1))});
        QGuiApplication::clipboard()->setMimeData(clip);
        QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(find("attachment-отчёт.txt"));
        QTRY_VERIFY(find("attachment-план.txt"));
        QQuickItem *footer = find("stripFooter");
        QTRY_COMPARE_WITH_TIMEOUT(footer->property("text").toString(),
                                  QStringLiteral("Подпись можно написать ниже"), 10'000);
        // The pasted files have become attachments only; their paths must not have been put into
        // the text as well.
        QCOMPARE(field->property("text").toString(), QStringLiteral("@Борис Петров держи 😄"));
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("composer-attachments"));

        // A reference into the service's own store, so the polling below sees the new message
        // arrive. A copy would never change.
        const auto &messages = m_service.channel(QStringLiteral("общий")).messages;
        // Zero stands for an empty channel. Comparing ids and not sizes tells that a different
        // message is now the newest.
        const qint64 newestBefore = messages.empty() ? 0 : messages.back().id;
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!messages.empty() && messages.back().id != newestBefore, 10'000);
        const devserver::Message &out = messages.back();
        // The visible name leaves as a mention with the user's id. With an id of 7, "@Борис
        // Петров" would go out as "<@7>".
        QCOMPARE(out.content,
                 QStringLiteral("<@%1> держи 😄").arg(m_service.userId(QStringLiteral("boris"))));
        QCOMPARE(out.attachments.size(), 2);
        QCOMPARE(out.attachments.at(0).filename, QStringLiteral("отчёт.txt"));
        QTRY_VERIFY(!find("attachment-отчёт.txt"));
        QCOMPARE(field->property("text").toString(), QString());
        // The message has to be back in the client's history before the channel is left below.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->historyOf(channelId)->byId(out.id), 10'000);

        // A draft stays with its channel.
        typeText(QStringLiteral("draft"));
        m_state->selectChannel(
            *m_state->channelById(m_service.channel(QStringLiteral("новости")).id));
        // The composer is one and the same item for both channels, so its text has to be swapped
        // when the channel changes: empty in the other one, and the draft again on return.
        QTRY_COMPARE(field->property("text").toString(), QString());
        m_state->selectChannel(*m_state->channelById(channelId));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("draft"));
        QMetaObject::invokeMethod(field, "selectAll");
        QTest::keyClick(m_window, Qt::Key_Backspace);
        // Emptying the box also has to remove the stored draft. That does not happen at once, so
        // it gets two seconds. Later slots then start with an empty composer.
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->prefs().draft(channelId), 2'000);

        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // A voice note from the sound server's test tone: held on the record button, sent on
    // letting go, shown in the list with its waveform and played.
    void recordingAVoiceNote()
    {
        // Without an input device nothing can be recorded. The slot is skipped before it touches
        // the channel or the window, so the later slots are not affected.
        if (QMediaDevices::audioInputs().isEmpty())
            QSKIP("no microphone: a sound server with a sine source stands in for one");
        test::QmlWarningGuard guard;
        const devserver::Channel &general = m_service.channel(QStringLiteral("общий"));
        m_state->selectChannel(*m_state->channelById(general.id));
        // The temporary folder may hold recordings from elsewhere, so the list from before is kept
        // and compared with the one after sending; the folder need not be empty.
        const auto recordings = [] {
            return QDir::temp().entryList({QStringLiteral("orvell_rec_*")}, QDir::Files);
        };
        const QStringList recordingsBefore = recordings();
        // The pane lays itself out again as the recording bar comes and goes: the button's
        // place is looked up at each step.
        const auto buttonAt = [this]() -> std::optional<QPoint> {
            // The result is empty while no button is shown, which lets the same function serve as
            // a condition to wait for and as a position once that condition holds.
            QQuickItem *button = shown(QStringLiteral("recordButton"));
            if (!button)
                return std::nullopt;
            return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        };
        QTRY_VERIFY(buttonAt());
        auto *recorder = shown(QStringLiteral("recordButton"))
                             ->property("recorder")
                             .value<notes::NoteRecorder *>();
        QVERIFY(recorder);
        // The button does two things: a short click changes the mode, holding it records. The
        // recorder may be in the other mode at this point, and then one click brings it to voice.
        if (recorder->mode() != notes::NoteMode::voice) {
            // A short click switches the mode.
            QTest::mouseClick(m_window, Qt::LeftButton, {}, *buttonAt());
            QTRY_COMPARE(recorder->mode(), notes::NoteMode::voice);
        }

        const auto &messages = general.messages;
        const qint64 newestBefore = messages.empty() ? 0 : messages.back().id;
        QTest::mouseMove(m_window, *buttonAt());
        QTest::mousePress(m_window, Qt::LeftButton, {}, *buttonAt());
        // The press alone is not yet a recording: the recorder needs time to reach that state, so
        // it is awaited while the button stays down.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), notes::RecState::recording, 5'000);
        QTRY_VERIFY(shown(QStringLiteral("recordingBar")));
        // The test tone comes in blocks of two seconds; the levels show once the first is in.
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->levels().isEmpty(), 5'000);
        // Held for 3.5 s at least: the levels have moved and the note is long enough to play.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->elapsedUs() >= 3'500'000, 6'000);
        test::saveScreenshot(m_window, QStringLiteral("voice-note-recording"));
        // Checked separately because the next line reads the position without testing it. The
        // button may have moved since the press, and the release has to land on its current place.
        QVERIFY(buttonAt());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, *buttonAt());
        QTRY_COMPARE(recorder->state(), notes::RecState::idle);

        QTRY_VERIFY_WITH_TIMEOUT(!messages.empty() && messages.back().id != newestBefore, 10'000);
        const devserver::Message &out = messages.back();
        QCOMPARE(out.content, QString());
        QCOMPARE(out.attachments.size(), 1);
        const devserver::Attachment sent = out.attachments.at(0);
        QCOMPARE(sent.kind.value_or(QString()), QStringLiteral("voice"));
        // The format depends on the machine: with an AAC encoder the note is an m4a, without one
        // it falls back to WAV. Either is accepted, provided that it fits what the encoder check
        // says.
        QCOMPARE(sent.filename, notes::aacEncoderAvailable() ? QStringLiteral("voice.m4a")
                                                             : QStringLiteral("voice.wav"));
        // One second is far below the 3.5 held, so the check tolerates audio lost at either end
        // but still catches a missing or nearly empty duration.
        QVERIFY2(sent.durationMs.value_or(0) >= 1'000,
                 qPrintable(QString::number(sent.durationMs.value_or(0))));
        QVERIFY(!sent.waveform.isEmpty());
        // Sent, the recording is gone from the temporary folder.
        QTRY_COMPARE(recordings(), recordingsBefore);

        QTRY_VERIFY_WITH_TIMEOUT(m_state->historyOf(general.id)->byId(out.id), 10'000);
        // The notes are looked up by what is shown, so the list has to be at its newest end for
        // the tile to exist.
        QMetaObject::invokeMethod(find("messageList"), "toPresent");
        QQuickItem *note = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((note = shown(QStringLiteral("voiceNote-") + sent.id)), 10'000);
        QQuickItem *wave = test::findItem(note, QStringLiteral("voiceNoteWave"));
        QVERIFY(wave);
        // Three steps of one path are compared: the waveform the service stored, the one in the
        // client's history, and below it the base64 text that reaches the QML item.
        QCOMPARE(m_state->historyOf(general.id)->byId(out.id)->attachments.at(0).waveform,
                 sent.waveform);
        // The attachment block rebuilds its entries from their maps; the waveform survives that.
        QCOMPARE(wave->property("waveform").toString(),
                 QString::fromLatin1(sent.waveform.toBase64()));
        QQuickItem *play = test::findItem(note, QStringLiteral("voiceNotePlay"));
        QVERIFY(play);
        const auto playAt = [&] {
            return play->mapToScene(QPointF(play->width() / 2, play->height() / 2));
        };
        // The list may still be settling at its end.
        QTRY_VERIFY(QRectF(0, 0, m_window->width(), m_window->height()).contains(playAt()) &&
                    QRectF(0, 0, m_window->width(), m_window->height() - 80).contains(playAt()));
        QTest::qWait(200);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, playAt().toPoint());
        const QList<QMediaPlayer *> players = note->findChildren<QMediaPlayer *>();
        QCOMPARE(players.size(), 1);
        // A moving position shows that the sound is really decoded and played; the playing state
        // alone could also hold while the player waits for data.
        QTRY_VERIFY_WITH_TIMEOUT(players.at(0)->position() > 0, 10'000);
        QCOMPARE(players.at(0)->playbackState(), QMediaPlayer::PlayingState);
        test::saveScreenshot(m_window, QStringLiteral("voice-note-playing"));
        QMetaObject::invokeMethod(players.at(0), "stop");

        // Deleted again: later steps expect the channel's list as they left it.
        const test::RawReply deleted =
            m_service.raw("DELETE", QStringLiteral("/api/messages/%1").arg(out.id),
                          m_service.token(QStringLiteral("anna")));
        // Integer division keeps the first digit, so any 2xx status passes: 204 / 100 is 2, while
        // 404 / 100 is 4.
        QVERIFY2(deleted.status / 100 == 2, qPrintable(QString::number(deleted.status)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->historyOf(general.id)->byId(out.id), 10'000);

        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // A message with three photos, a PDF and a short video: the album, the card's download
    // with its progress, the viewer's keys, and the video playing only while on screen.
    void attachmentsInMessages()
    {
        test::QmlWarningGuard guard;
        const devserver::Channel &news = m_service.channel(QStringLiteral("новости"));
        const QString boris = m_service.token(QStringLiteral("boris"));
        QStringList ids;
        QString pdfId;
        // Uploads as another user and collects the ids in order. A failed upload adds an empty id,
        // which the check before posting looks for.
        const auto upload = [&](const QString &name, const QByteArray &bytes) {
            const test::RawReply reply =
                m_service.upload(boris, QStringLiteral("message"), name, bytes);
            const QString id = reply.object().value("id").toString();
            ids << id;
            return id;
        };
        for (const QRgb colour : {0xffe74c3cu, 0xff2ecc71u, 0xff3498dbu}) {
            QImage picture(640, 420, QImage::Format_RGB32);
            // The number comes from the ids collected so far. The list grows with each upload, so
            // the names run from фото-1.png to фото-3.png.
            picture.fill(colour);
            upload(QStringLiteral("фото-%1.png").arg(ids.size() + 1), devserver::pngBytes(picture));
        }
        // Nine bytes of header and 300,000 of filler, 300,009 in all. The content matters only for
        // the comparison with the saved file; the name with two dots checks that nothing is cut
        // from it.
        const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(300'000, 'x');
        pdfId = upload(QStringLiteral("отчёт.final.pdf"), pdf);
        upload(QStringLiteral("клип.mp4"), devserver::headerOnlyMp4(640, 360, 8'000));
        QVERIFY(!ids.contains(QString()));
        const test::RawReply posted = m_service.raw(
            "POST", QStringLiteral("/api/channels/%1/messages").arg(news.id), boris,
            QJsonDocument(QJsonObject{{"content", QStringLiteral("Фото с выезда")},
                                      {"attachmentIds", QJsonArray::fromStringList(ids)}})
                .toJson(QJsonDocument::Compact));
        // The ids were sent in upload order: three photos, the PDF, then the video. The viewer's
        // order below follows from that.
        QCOMPARE(posted.status, 200);
        const qint64 messageId = posted.object().value("id").toInteger();

        m_state->selectChannel(*m_state->channelById(news.id));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_state->historyOf(news.id) && m_state->historyOf(news.id)->byId(messageId), 10'000);
        QQuickItem *list = find("messageList");
        QMetaObject::invokeMethod(list, "toPresent");
        QQuickItem *album = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((album = find("mediaAlbum")) && album->isVisible(), 10'000);
        // 640x420 each: one row of the first, then two; 400 wide.
        QCOMPARE(album->width(), 400.0);
        QQuickItem *card = find("fileCard");
        QVERIFY(card);
        QCOMPARE(test::findItem(card, QStringLiteral("fileName"))->property("text").toString(),
                 QStringLiteral("отчёт.final.pdf"));
        // The tile and its video may be destroyed once they are scrolled away. QPointer turns null
        // then, so the last check of this slot can still ask about the video.
        QPointer<QQuickItem> video = find("inlineVideo");
        QVERIFY(video);
        // Only the wish to play is checked, not moving pictures, so the test does not depend on
        // what the system can decode.
        QTRY_VERIFY(video->property("shouldPlay").toBool());
        QTest::qWait(500);
        test::saveScreenshot(m_window, QStringLiteral("attachments-message"));

        // The card's download, slowed so that its progress shows.
        devserver::FaultRule slow;
        // Holds back only requests for this one file, by 800 ms. Without the delay a local
        // download could be over before its progress was ever visible. The pattern is anchored at
        // the start only, so anything may follow the id.
        slow.method = "GET";
        slow.path = QRegularExpression(QStringLiteral("^/api/files/") + pdfId);
        slow.delayMs = 800;
        m_service.server.addFault(slow);
        // The downloads folder, as the user's folder settings name it.
        QTemporaryDir saved;
        QTemporaryDir config;
        {
            // The inner block closes the file before the environment points to its folder, so the
            // line is on disk when the setting is first read.
            QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_DOWNLOAD_DIR=\"" + saved.path().toUtf8() + "\"\n");
        }
        // An unset variable and an empty one both read as empty here, so an empty value is put
        // back by unsetting the variable.
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Runs on every way out of the slot, a failed check included, so later slots see the
        // environment as it was. Declared after the two folders, it also runs before they are
        // removed.
        const auto restoreConfig = qScopeGuard([&] {
            if (configBefore.isEmpty())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", configBefore);
        });
        QQuickItem *download = test::findItem(card, QStringLiteral("fileDownload"));
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            download->mapToScene(QPointF(download->width() / 2, download->height() / 2)).toPoint());
        QObject *dialog = nullptr;
        // The dialog is no visual item, so it cannot be reached through child items. It is found
        // among the card's QObject descendants.
        for (QObject *child : card->findChildren<QObject *>()) {
            if (child->objectName() == QLatin1String("saveDialog"))
                dialog = child;
        }
        QVERIFY(dialog);
        // The suggested name may appear percent-encoded in the URL or already readable, and both
        // forms are accepted. Either way the ending ".final.pdf" has to be whole.
        QVERIFY(dialog->property("selectedFile")
                    .toUrl()
                    .toString()
                    .endsWith(QStringLiteral("%D0%BE%D1%82%D1%87%D1%91%D1%82.final.pdf")) ||
                dialog->property("selectedFile").toUrl().fileName() ==
                    QStringLiteral("отчёт.final.pdf"));
        // Accepted as suggested: the sender's name in the downloads folder.
        const QString target = saved.filePath(QStringLiteral("отчёт.final.pdf"));
        // Accepted by a direct call, as the test's mouse events reach only the client's own window
        // and a dialog of the platform would lie outside it.
        QMetaObject::invokeMethod(dialog, "accept");
        QCOMPARE(dialog->property("selectedFile").toUrl().toLocalFile(), target);
        QTRY_VERIFY(test::findItem(card, QStringLiteral("fileProgress"))->isVisible());
        // Progress and download button take turns in the same card, so they must not be visible
        // together.
        QVERIFY(!test::findItem(card, QStringLiteral("fileDownload"))->isVisible());
        test::saveScreenshot(m_window, QStringLiteral("attachments-downloading"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 10'000);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the whole content, so a truncated or altered download fails here.
        QCOMPARE(file.readAll(), pdf);
        QTRY_VERIFY(!test::findItem(card, QStringLiteral("fileProgress"))->isVisible());

        // The viewer: from the first photo, Right and Left, nothing before the first, Escape.
        QQuickItem *first = test::findItem(album, QStringLiteral("mediaTile"));
        QVERIFY(first);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          first->mapToScene(QPointF(20, 20)).toPoint());
        QQuickItem *position = nullptr;
        QTRY_VERIFY((position = find("viewerPosition")));
        // Three photos and the video make four. The PDF has a card of its own and does not count.
        QCOMPARE(position->property("text").toString(), QStringLiteral("1 из 4"));
        QVERIFY(!find("viewerPrevious")->isVisible());
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("attachments-viewer"));
        QTest::keyClick(m_window, Qt::Key_Right);
        QTRY_COMPARE(position->property("text").toString(), QStringLiteral("2 из 4"));
        QVERIFY(find("viewerPrevious")->isVisible());
        // The first Left goes from 2 back to 1, the second has nowhere to go. The position must
        // still be 1 and not wrap round to 4.
        QTest::keyClick(m_window, Qt::Key_Left);
        QTest::keyClick(m_window, Qt::Key_Left);
        QTRY_COMPARE(position->property("text").toString(), QStringLiteral("1 из 4"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!find("mediaViewer"));

        // Scrolled away, the video stops.
        list->setProperty("contentY", list->property("contentY").toDouble() - 3000);
        // Either outcome counts as stopped: the item was destroyed with its tile, or it still
        // exists and no longer wants to play.
        QTRY_VERIFY(!video || !video->property("shouldPlay").toBool());

        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
    // The user panel's status menu: a status, then a custom status through the text form.
    void settingAStatus()
    {
        test::QmlWarningGuard guard;
        clickShown(QStringLiteral("userPanelStatus"));
        QTRY_VERIFY(shown(QStringLiteral("menuEntry-dnd")));
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("status-menu"));
        clickShown(QStringLiteral("menuEntry-dnd"));
        // The state is checked before the panel's line, since the line's text follows from the
        // status.
        QTRY_COMPARE(m_state->myStatus(), QStringLiteral("dnd"));
        QTRY_COMPARE(shown(QStringLiteral("userPanelLine"))->property("text").toString(),
                     QStringLiteral("Не беспокоить"));

        clickShown(QStringLiteral("userPanelStatus"));
        clickShown(QStringLiteral("menuEntry-custom"));
        // The custom status uses the general text form, whose names also turn up when creating
        // channels, joining by invite and starting a thread. It therefore has to be closed before
        // the next form is looked for.
        QTRY_VERIFY(dialogField(QStringLiteral("textFormField")));
        typeInto(dialogField(QStringLiteral("textFormField")), QStringLiteral("Lunch"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("textFormDialog")), 10'000);
        QTRY_COMPARE(shown(QStringLiteral("userPanelLine"))->property("text").toString(),
                     QStringLiteral("Lunch"));
        QCOMPARE(m_state->me()->customStatus.value_or(QString()), QStringLiteral("Lunch"));

        // With a custom status the menu offers to change it or take it away.
        clickShown(QStringLiteral("userPanelStatus"));
        // This entry exists only while a custom status is set. Its absence is checked further
        // down, after the status has been cleared.
        QTRY_VERIFY(shown(QStringLiteral("menuEntry-clear")));
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("status-menu-custom"));
        clickShown(QStringLiteral("menuEntry-clear"));
        // A status that was removed and one that is merely empty read the same here, so either
        // passes.
        QTRY_COMPARE(m_state->me()->customStatus.value_or(QString()), QString());

        // Invisible: others see the user offline, and so does the panel.
        clickShown(QStringLiteral("userPanelStatus"));
        clickShown(QStringLiteral("menuEntry-invisible"));
        QTRY_COMPARE(m_state->myStatus(), QStringLiteral("invisible"));
        QTRY_COMPARE(shown(QStringLiteral("userPanelLine"))->property("text").toString(),
                     QStringLiteral("Не в сети"));
        clickShown(QStringLiteral("userPanelStatus"));
        QTRY_VERIFY(!shown(QStringLiteral("menuEntry-clear")));
        // Ends on "online", so the slots that follow start with an ordinary status.
        clickShown(QStringLiteral("menuEntry-online"));
        QTRY_COMPARE(m_state->myStatus(), QStringLiteral("online"));
        QTRY_COMPARE(shown(QStringLiteral("userPanelLine"))->property("text").toString(),
                     QStringLiteral("В сети"));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // A server from a template, channels made from the server menu and reordered by dragging.
    void creatingAServer()
    {
        test::QmlWarningGuard guard;
        clickShown(QStringLiteral("railAddServer"));
        QTRY_VERIFY(shown(QStringLiteral("addGuildCreate")));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("add-server"));
        clickShown(QStringLiteral("addGuildCreate"));
        QTRY_VERIFY(dialogField(QStringLiteral("createGuildName")));
        typeInto(dialogField(QStringLiteral("createGuildName")), QStringLiteral("Test Lab"));
        QQuickItem *templates = shown(QStringLiteral("createGuildTemplate"));
        QVERIFY(templates);
        // The index is set on the selector directly, without opening its list. This template is
        // expected to bring categories, which is checked once the server exists.
        templates->setProperty("currentIndex", 1);
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("create-server"));
        clickShown(QStringLiteral("createGuildSubmit"));
        // A new server is also selected. The pointer is tested first because there may be no
        // selected server while the request runs.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->selectedGuild() &&
                                     m_state->selectedGuild()->name == QLatin1String("Test Lab"),
                                 10'000);
        const GuildPtr guild = m_state->selectedGuild();
        QVERIFY(!guild->categories.isEmpty());
        QTRY_VERIFY(!shown(QStringLiteral("createGuildDialog")));
        QTRY_COMPARE(shown(QStringLiteral("sidebarTitle"))->property("text").toString(),
                     QStringLiteral("Test Lab"));

        // Two text channels from the server menu.
        for (const QString &name : {QStringLiteral("plans"), QStringLiteral("ideas")}) {
            clickShown(QStringLiteral("serverHeader"));
            clickShown(QStringLiteral("menuEntry-createText"));
            QTRY_VERIFY(dialogField(QStringLiteral("textFormField")));
            typeInto(dialogField(QStringLiteral("textFormField")), name);
            QTest::keyClick(m_window, Qt::Key_Return);
            // The channel's name is part of its tile's object name, so the wait covers the whole
            // way from the form to the sidebar.
            QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("channelTile-") + name), 10'000);
            QTRY_VERIFY(!shown(QStringLiteral("textFormDialog")));
        }
        // An exact comparison works because the channels brought by the template sit in
        // categories; outside them there are only the two made here. The server is fetched from
        // the state again, so the check does not depend on the older pointer following the
        // changes.
        QTRY_COMPARE(channelOrder(m_state->selectedGuild()),
                     (QStringList{QStringLiteral("plans"), QStringLiteral("ideas")}));
        QTRY_VERIFY(!shown(QStringLiteral("textFormDialog")));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("sidebar-created"));

        // "ideas" dragged onto "plans" lands before it.
        QQuickItem *from = shown(QStringLiteral("channelTile-ideas"));
        QQuickItem *onto = shown(QStringLiteral("channelTile-plans"));
        // Both points lie 40 pixels from the tile's left edge, so the pointer moves straight along
        // the list.
        const QPoint start = from->mapToScene(QPointF(40, from->height() / 2)).toPoint();
        const QPoint end = onto->mapToScene(QPointF(40, onto->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        // The pointer travels in ten small moves with a pause after each. A drag has to pass a
        // distance threshold before it begins, and the drop target is followed move by move.
        // Multiplying before dividing makes step 10 land exactly on the end point.
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(m_window, start + (end - start) * step / 10);
            QTest::qWait(20);
        }
        QTRY_VERIFY(shown(QStringLiteral("dragCard")));
        // The line is looked up inside the target tile, so this proves that the drop is aimed at
        // "plans" and not at some other row.
        QQuickItem *line = test::findItem(onto, QStringLiteral("dropLine"));
        QTRY_VERIFY(line && line->isVisible());
        test::saveScreenshot(m_window, QStringLiteral("sidebar-dragging"));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, end);
        QTRY_COMPARE_WITH_TIMEOUT(channelOrder(m_state->selectedGuild()),
                                  (QStringList{QStringLiteral("ideas"), QStringLiteral("plans")}),
                                  10'000);
        QTRY_VERIFY(!shown(QStringLiteral("dragCard")));
        // The service agrees once the layout request is through.
        const auto serviceOrder = [&] {
            const auto layout =
                m_service.raw("GET", QStringLiteral("/api/guilds/%1").arg(guild->id),
                              m_service.token(QStringLiteral("anna")));
            QHash<QString, int> positions;
            for (const QJsonValue channel : layout.object().value("channels").toArray())
                positions.insert(channel["name"].toString(), channel["position"].toInt());
            return positions.value("ideas") < positions.value("plans");
        };
        QTRY_VERIFY_WITH_TIMEOUT(serviceOrder(), 10'000);
        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // Joining someone else's server by a pasted invite link, choosing a role on the way in.
    void joiningByInvite()
    {
        test::QmlWarningGuard guard;
        const QString boris = m_service.token(QStringLiteral("boris"));
        // Created with another account over HTTP, so the client knows nothing of this server until
        // it is joined through the invite.
        const auto created = m_service.raw("POST", QStringLiteral("/api/guilds"), boris,
                                           R"({"name":"Night Club","template":"friends"})");
        QCOMPARE(created.status, 200);
        const QJsonObject guild = QJsonDocument::fromJson(created.body).object();
        const qint64 guildId = guild.value("id").toInteger();
        const QString code = guild.value("inviteCode").toString();
        QVERIFY(!code.isEmpty());
        // The role has to be self-assignable: it is what the joining form offers as a choice, and
        // its id is checked on the member at the end.
        const auto role = m_service.raw("POST", QStringLiteral("/api/guilds/%1/roles").arg(guildId),
                                        boris, R"({"name":"Guest","selfAssignable":true})");
        QCOMPARE(role.status, 200);
        const qint64 roleId = QJsonDocument::fromJson(role.body).object().value("id").toInteger();

        clickShown(QStringLiteral("railAddServer"));
        clickShown(QStringLiteral("addGuildJoin"));
        QTRY_VERIFY(dialogField(QStringLiteral("textFormField")));
        // A link that strips to nothing is refused in the form, without asking the service.
        const auto previews = [this] {
            return std::count_if(m_service.server.requests().cbegin(),
                                 m_service.server.requests().cend(), [](const auto &request) {
                                     return request.rawPath.startsWith(
                                         QLatin1String("/api/invites/"));
                                 });
        };
        const auto before = previews();
        // Nothing follows "/invite/", so the code taken from this link is empty.
        typeInto(dialogField(QStringLiteral("textFormField")), QStringLiteral("http://x/invite/"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown(QStringLiteral("textFormError")));
        QCOMPARE(shown(QStringLiteral("textFormError"))->property("text").toString(),
                 QStringLiteral("Введите код приглашения"));
        // Compared only after the error has appeared, when the form has already dealt with the
        // Enter.
        QCOMPARE(previews(), before);

        typeInto(dialogField(QStringLiteral("textFormField")),
                 QStringLiteral("http://localhost/invite/") + code);
        QTest::keyClick(m_window, Qt::Key_Return);
        // With a valid code the form does not join at once but shows this step first, because the
        // server has a role to choose.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("joinOnboarding")), 10'000);
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("join-onboarding"));
        clickShown(QStringLiteral("onboardingRole-Guest"));
        clickShown(QStringLiteral("onboardingJoin"));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_state->selectedGuild() && m_state->selectedGuild()->id == guildId, 10'000);
        QTRY_VERIFY(!shown(QStringLiteral("textFormDialog")));
        const GuildPtr joined = m_state->selectedGuild();
        // Members are keyed by user id. The iterator is tested before it is read, since the user
        // might be missing from the list.
        const auto me = joined->members.find(m_state->me()->id);
        QVERIFY(me != joined->members.end());
        QVERIFY(me->second.roleIds.contains(roleId));
        QTRY_COMPARE(shown(QStringLiteral("sidebarTitle"))->property("text").toString(),
                     QStringLiteral("Night Club"));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("joined-server"));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
    // A voice channel from the sidebar: joining by a tap puts the user under it, the panel's
    // buttons deafen and undeafen, and another person's row offers their volume.
    void voiceInTheSidebar()
    {
        test::QmlWarningGuard guard;
        const qint64 clubId = m_service.guild(QStringLiteral("Орвелл Клуб")).id;
        m_state->selectGuild(clubId);
        // Participants are identified by the user's id as text. The fake engine has to know ours
        // before the join, so that its local participant is recognised as this user.
        m_media.localIdentity = QString::number(m_state->me()->id);
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = shown(QStringLiteral("channelTile-Голосовая"))));
        click(tile);
        QTRY_VERIFY_WITH_TIMEOUT(m_voice->phase() == VoicePhase::connected, 10'000);
        const QString me = m_state->me()->displayName;
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("voiceMember-") + me), 10'000);
        // The tile is looked up again because the pointer from before the click may belong to a
        // row that has been replaced since.
        QTRY_VERIFY(shown(QStringLiteral("channelTile-Голосовая"))->property("active").toBool());

        QQuickItem *mic = shown(QStringLiteral("micButton"));
        // The tooltip names what a click would do, so "turn the microphone off" means that it is
        // on.
        QCOMPARE(mic->property("tooltip").toString(), QStringLiteral("Выключить микрофон"));
        clickShown(QStringLiteral("deafenButton"));
        QTRY_VERIFY(m_voice->deafened());
        // Turning the sound off also mutes the microphone, which shows in the tooltip changing to
        // the opposite action.
        QTRY_COMPARE(mic->property("tooltip").toString(), QStringLiteral("Включить микрофон"));
        QCOMPARE(shown(QStringLiteral("deafenButton"))->property("tooltip").toString(),
                 QStringLiteral("Включить звук"));
        clickShown(QStringLiteral("deafenButton"));
        QTRY_VERIFY(!m_voice->deafened());

        // Another person's volume, by keys on the slider: 1 to 1.5 reads 150%.
        const QString boris = QStringLiteral("Борис Петров");
        // Nothing in this test puts him into the channel: the service already has him there when
        // the user joins.
        QQuickItem *row = shown(QStringLiteral("voiceMember-") + boris);
        QVERIFY(row);
        click(row, Qt::RightButton);
        QQuickItem *slider = nullptr;
        QTRY_VERIFY((slider = shown(QStringLiteral("volumeSlider"))));
        // The arrow keys act on the item with the focus, so the slider is given it directly.
        slider->forceActiveFocus();
        for (int step = 0; step < 5; ++step)
            QTest::keyClick(m_window, Qt::Key_Right);
        QTRY_COMPARE(shown(QStringLiteral("volumeLabel"))->property("text").toString(),
                     QStringLiteral("150%"));
        const qint64 borisId = m_service.userId(QStringLiteral("boris"));
        // Five steps of 0.1 may not add up to exactly 1.5 in binary. QCOMPARE compares doubles
        // with a small tolerance, so that does not matter.
        QCOMPARE(m_voice->userVolume(borisId), 1.5);
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("voice-volume"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("volumeSlider")));
        // No volume for oneself.
        click(shown(QStringLiteral("voiceMember-") + me), Qt::RightButton);
        // A menu that must not appear cannot be waited for: a QTRY on its absence would pass at
        // once. The fixed pause gives it the time to show up wrongly.
        QTest::qWait(200);
        QVERIFY(!shown(QStringLiteral("volumeSlider")));

        // Leaves the channel and waits until that is finished, because a later slot joins voice
        // again from the start.
        test::await(m_voice->leave());
        QTRY_VERIFY(!shown(QStringLiteral("voiceMember-") + me));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // Friends at home: a request sent from the add-friend tab and accepted on a second client,
    // a conversation opened from a friend's row, and a group made in the new-conversation
    // dialog.
    void friendsAndConversations()
    {
        test::QmlWarningGuard guard;
        m_state->selectHome();
        // Home with no conversation selected is what shows the friends view.
        m_state->selectDM(std::nullopt);
        QTRY_VERIFY(shown(QStringLiteral("friendsView")));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("friends-online"));

        clickShown(QStringLiteral("addFriendTab"));
        QQuickItem *login = nullptr;
        QTRY_VERIFY((login = shown(QStringLiteral("addFriendField"))));
        typeInto(login, QStringLiteral("ilya"));
        QTest::keyClick(m_window, Qt::Key_Return);
        // The result line does not exist until the reply is there, so its presence is tested
        // before its text is read at each poll.
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(QStringLiteral("addFriendResult")) &&
                shown(QStringLiteral("addFriendResult"))->property("text").toString() ==
                    QStringLiteral("Заявка отправлена пользователю ilya"),
            10'000);
        test::saveScreenshot(m_window, QStringLiteral("friends-add"));

        // Илья accepts on his own client; the friend shows up here.
        test::Mirror ilya;
        // A second client with its own state on the same service. Accepting there exercises the
        // event that has to reach this window, and the client stays alive until the end of the
        // slot.
        QVERIFY(ilya.open(m_service, QStringLiteral("ilya")));
        test::await(ilya.state->peopleActions().acceptFriend(m_state->me()->id));
        const qint64 ilyaId = m_service.userId(QStringLiteral("ilya"));
        // The entry may be missing at first, and a pending request also has one, so the status is
        // compared as well.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->friendship(ilyaId) &&
                                     m_state->friendship(ilyaId)->status == QLatin1String("friend"),
                                 10'000);
        clickShown(QStringLiteral("friendsTab-all"));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = shown(QStringLiteral("friendRow-ilya"))));
        test::saveScreenshot(m_window, QStringLiteral("friends-all"));

        // A conversation from the row's message button.
        QQuickItem *message = test::findItem(row, QStringLiteral("friendMessage"));
        click(message);
        QTRY_VERIFY_WITH_TIMEOUT(m_state->selectedDmId().has_value(), 10'000);
        QTRY_VERIFY(shown(QStringLiteral("dmHeader")));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("dm-open"));

        // A group of two friends.
        clickShown(QStringLiteral("createGroupButton"));
        QTRY_VERIFY(shown(QStringLiteral("newConversationDialog")));
        // Found by login in the search field, the list being longer than the dialog.
        for (const QString &person : {QStringLiteral("boris"), QStringLiteral("ilya")}) {
            // The search text from the first person gives way to the second, while the first
            // choice has to survive the change of the list.
            typeInto(shown(QStringLiteral("newConversationSearch")), person);
            QTRY_VERIFY(shown(QStringLiteral("contactRow-") + person));
            QTest::qWait(100);
            clickShown(QStringLiteral("contactRow-") + person);
        }
        // The number counts the user too: two people picked and oneself make three.
        QTRY_COMPARE(shown(QStringLiteral("newConversationCreate"))->property("text").toString(),
                     QStringLiteral("Создать группу (3)"));
        test::saveScreenshot(m_window, QStringLiteral("new-group"));
        // Earlier steps have already opened conversations, so only the growth by one is checked.
        const auto before = m_state->dms().size();
        clickShown(QStringLiteral("newConversationCreate"));
        QTRY_VERIFY_WITH_TIMEOUT(m_state->dms().size() == before + 1, 10'000);
        // The new conversation has to be selected and be a group. A direct conversation with one
        // of the two would fail on its kind.
        QTRY_VERIFY(m_state->selectedDmId() &&
                    m_state->dmById(*m_state->selectedDmId())->kind == ChannelKind::group);
        QTRY_VERIFY(!shown(QStringLiteral("newConversationDialog")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // The club's member list: a member's profile card, and kicking him from it.
    void profileCardAndKick()
    {
        test::QmlWarningGuard guard;
        const qint64 clubId = m_service.guild(QStringLiteral("Орвелл Клуб")).id;
        m_state->selectGuild(clubId);
        // A message's author: the avatar opens the same card.
        m_state->selectChannel(
            *m_state->channelById(m_service.channel(QStringLiteral("новости")).id));
        QQuickItem *avatar = nullptr;
        // Any author's avatar will do: the first one shown in the channel is taken.
        QTRY_VERIFY_WITH_TIMEOUT((avatar = shown(QStringLiteral("tileAvatar"))), 10'000);
        click(avatar);
        QTRY_VERIFY(shown(QStringLiteral("profileCard")));
        // A click on the barrier closes it.
        QTest::qWait(200);
        // A point near the top, in the middle of the window, chosen to lie beside the card and on
        // the barrier around it.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(m_window->width() / 2, 60));
        QTRY_VERIFY(!shown(QStringLiteral("profileCard")));

        const qint64 ilyaId = m_service.userId(QStringLiteral("ilya"));
        // The rows are named by display name, not by login, so the name is looked up from the id
        // first.
        const QString name = m_state->userById(ilyaId, nullptr).displayName;
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = shown(QStringLiteral("memberRow-") + name)));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("member-list"));
        click(row);
        QTRY_VERIFY(shown(QStringLiteral("profileCard")));
        // The shared servers and friends are loaded after the card has opened, hence the longer
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("profileMutual")), 10'000);
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("profile-card"));
        clickShown(QStringLiteral("profileKick"));
        clickShown(QStringLiteral("confirmAction"));
        // Checked in three places: the client's member list, the card that has lost its subject,
        // and the row in the list.
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->guildById(clubId)->members.contains(ilyaId), 10'000);
        QTRY_VERIFY(!shown(QStringLiteral("profileCard")));
        QTRY_VERIFY(!shown(QStringLiteral("memberRow-") + name));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }

    // Ctrl+K to a server by name, then Alt+arrows through its text channels and Ctrl+Alt+arrows
    // through the servers.
    void jumpingWithTheKeyboard()
    {
        test::QmlWarningGuard guard;
        QTest::keyClick(m_window, Qt::Key_K, Qt::ControlModifier);
        QQuickItem *search = nullptr;
        QTRY_VERIFY((search = shown(QStringLiteral("switcherSearch"))));
        // Typed in lower case on purpose: the server is called "Test Lab", so the search has to
        // ignore case. The server comes from the slot that creates it.
        typeInto(search, QStringLiteral("test lab"));
        QTRY_VERIFY(shown(QStringLiteral("switcherRow-Test Lab")));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("quick-switcher"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(m_state->selectedGuild() &&
                    m_state->selectedGuild()->name == QLatin1String("Test Lab"));
        QTRY_VERIFY(!shown(QStringLiteral("quickSwitcher")));
        const GuildPtr lab = m_state->selectedGuild();

        // The text channels in sidebar order: uncategorised first.
        QStringList order;
        for (const ChannelPtr &channel : lab->channelsIn(std::nullopt))
            if (channel->kind == ChannelKind::text)
                order << channel->name;
        for (const Category &category : lab->categories)
            for (const ChannelPtr &channel : lab->channelsIn(category.id))
                if (channel->kind == ChannelKind::text)
                    order << channel->name;
        QTRY_VERIFY(m_state->selectedChannel());
        // Gives the place of the selected channel in that order, or -1 if it is not among them. It
        // compares names, which works as long as no two text channels here share one.
        const auto index = [&] { return order.indexOf(m_state->selectedChannel()->name); };
        const int start = index();
        QVERIFY(start >= 0);
        QTest::keyClick(m_window, Qt::Key_Down, Qt::AltModifier);
        // Wraps at the end: with five channels and the last one selected, (4 + 1) % 5 is 0, the
        // first.
        QTRY_COMPARE(index(), (start + 1) % int(order.size()));
        // One step down and two up make one step up from the start. Adding the size first keeps
        // the number from going negative: from the first of five, (0 + 5 - 1) % 5 is 4, the last.
        QTest::keyClick(m_window, Qt::Key_Up, Qt::AltModifier);
        QTest::keyClick(m_window, Qt::Key_Up, Qt::AltModifier);
        QTRY_COMPARE(index(), (start + int(order.size()) - 1) % int(order.size()));

        // Servers: home, then the rail's order, wrapping.
        const QList<GuildPtr> guilds = m_state->guilds();
        const auto at = guilds.indexOf(lab);
        QTest::keyClick(m_window, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
        // Which server follows depends on what earlier slots have added. If "Test Lab" is the last
        // one, the step down wraps to home, where no server is selected.
        if (at + 1 < guilds.size())
            QTRY_COMPARE(m_state->selectedGuildId().value_or(0), guilds.at(at + 1)->id);
        else
            QTRY_VERIFY(!m_state->selectedGuildId());
        // Works for both cases above: from the next server it goes back one, and from home it
        // wraps round to the last, which is then "Test Lab".
        QTest::keyClick(m_window, Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
        QTRY_COMPARE(m_state->selectedGuildId().value_or(0), lab->id);

        QTest::keyClick(m_window, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(shown(QStringLiteral("shortcutsHelp")));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("shortcuts-help"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("shortcutsHelp")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
    // What surrounds a message: reacting from the picker, a poll created here and voted on
    // from two clients, a thread started from a message, forwarding to two channels, search
    // with a jump, pinning from the bar and unpinning in the popover, and the edit history.
    void messageTools()
    {
        test::QmlWarningGuard guard;
        const qint64 channelId = m_service.channel(QStringLiteral("общий")).id;
        const qint64 newsId = m_service.channel(QStringLiteral("новости")).id;
        const qint64 codeId = m_service.channel(QStringLiteral("код")).id;
        const ChannelPtr general = m_state->channelById(channelId);
        QVERIFY(general);
        // The slot before this one ended in another server, so the channel's own server is
        // selected first.
        m_state->selectGuild(general->guildId);
        m_state->selectChannel(*m_state->channelById(channelId));
        const ChannelMessagesPtr history = m_state->messagesFor(channelId);
        const QString anna = m_service.token(QStringLiteral("anna"));
        const auto post = [&](const QString &text) {
            const auto posted = m_service.raw(
                "POST", QStringLiteral("/api/channels/%1/messages").arg(channelId), anna,
                QJsonDocument(QJsonObject{{"content", text}}).toJson(QJsonDocument::Compact));
            return posted.object().value("id").toInteger();
        };
        // The bold markup is there for the thread's suggested name further down, and the odd last
        // word gives the search a text that nothing else is likely to contain.
        const qint64 topic = post(QStringLiteral("**Турнир** по шахматам в субботу zebra42"));
        QTRY_VERIFY_WITH_TIMEOUT(history->byId(topic), 10'000);
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = shown(QStringLiteral("messageList"))));
        QMetaObject::invokeMethod(list, "toPresent");
        QTRY_VERIFY(tileOf(topic));
        QTest::qWait(400);

        // React from the picker: search, Enter takes the first match ("smiley" comes before
        // "smile" in the table).
        pressAction(topic, QStringLiteral("action-addReaction"));
        QQuickItem *search = nullptr;
        QTRY_VERIFY((search = shown(QStringLiteral("emojiSearch"))));
        QTRY_VERIFY(search->hasActiveFocus());
        QTest::qWait(200);
        test::saveScreenshot(m_window, QStringLiteral("emoji-picker"));
        for (const char c : QByteArray("smile"))
            QTest::keyClick(m_window, c);
        // Both matches have to be in the list before Enter is pressed; only then does it say
        // something that the first of them is taken.
        QTRY_VERIFY(shown(QStringLiteral("emojiCell-😃")) && shown(QStringLiteral("emojiCell-😄")));
        test::saveScreenshot(m_window, QStringLiteral("emoji-picker-search"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!shown(QStringLiteral("emojiSearch")));
        QTRY_VERIFY_WITH_TIMEOUT(!history->byId(topic)->reactions.isEmpty(), 10'000);
        QCOMPARE(history->byId(topic)->reactions.front().emoji, QStringLiteral("😃"));
        // A reaction picked here moves to the front of the recent ones. value(0) gives an empty
        // string when the list is empty, so that case fails without an out-of-range access.
        QCOMPARE(m_prefs->recentEmoji().value(0), QStringLiteral("😃"));

        // A poll from the "+" menu; Борис votes on his own client.
        clickShown(QStringLiteral("composerPlus"));
        clickShown(QStringLiteral("plus-poll"));
        QTRY_VERIFY(shown(QStringLiteral("createPollDialog")));
        QTest::qWait(250);
        typeInto(dialogField(QStringLiteral("pollQuestion")), QStringLiteral("Friday?"));
        // The option boxes carry their own object names, so they are found directly; only the
        // question sits in a labelled wrapper.
        typeInto(shown(QStringLiteral("pollOptionField-1")), QStringLiteral("chess"));
        typeInto(shown(QStringLiteral("pollOptionField-2")), QStringLiteral("go"));
        test::saveScreenshot(m_window, QStringLiteral("poll-dialog"));
        clickShown(QStringLiteral("pollSubmit"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("createPollDialog")), 10'000);
        // The newest message stands last in the history, so the poll is recognised by being the
        // last one and having a poll.
        QTRY_VERIFY_WITH_TIMEOUT(history->messages().last().poll.has_value(), 10'000);
        // A copy, not a reference: votes will change the stored message, while the id and the
        // options' ids are still needed below.
        const Message pollMessage = history->messages().last();
        QCOMPARE(pollMessage.poll->question, QStringLiteral("Friday?"));
        QTRY_VERIFY(tileOf(pollMessage.id) &&
                    test::findItem(tileOf(pollMessage.id), QStringLiteral("pollOption-chess")));
        QTest::qWait(300);
        click(test::findItem(tileOf(pollMessage.id), QStringLiteral("pollOption-chess")));
        const qint64 me = m_state->me()->id;
        QTRY_VERIFY_WITH_TIMEOUT(history->byId(pollMessage.id)->poll->votesOf(me).size() == 1,
                                 10'000);
        test::Mirror boris;
        QVERIFY(boris.open(m_service, QStringLiteral("boris")));
        // The second client has no history of this channel yet. Jumping to the poll loads the part
        // around it, without which there would be no message to vote on.
        test::await(boris.state->jumpToMessage(channelId, pollMessage.id));
        const ChannelMessagesPtr borisHistory = boris.state->historyOf(channelId);
        QVERIFY(borisHistory && borisHistory->byId(pollMessage.id));
        test::await(boris.state->votePoll(*borisHistory->byId(pollMessage.id),
                                          pollMessage.poll->options.at(1).id));
        // One vote for "chess" from here and one for "go" from there: two voters, though each
        // option has only one vote.
        QTRY_COMPARE_WITH_TIMEOUT(history->byId(pollMessage.id)->poll->voters(), 2, 10'000);
        QQuickItem *footer = nullptr;
        QTRY_VERIFY(
            (footer = test::findItem(tileOf(pollMessage.id), QStringLiteral("pollFooter"))));
        QTRY_COMPARE(footer->property("text").toString(), QStringLiteral("2 голоса"));
        QTest::qWait(400);
        test::saveScreenshot(m_window, QStringLiteral("poll-voted"));

        // A thread from the first message: the name is suggested without the markup.
        pressAction(topic, QStringLiteral("action-thread"));
        QQuickItem *nameField = nullptr;
        QTRY_VERIFY((nameField = dialogField(QStringLiteral("textFormField"))));
        // The suggestion is the message's text with the asterisks of the bold part removed.
        QCOMPARE(nameField->property("text").toString(),
                 QStringLiteral("Турнир по шахматам в субботу zebra42"));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("thread-create"));
        clickShown(QStringLiteral("textFormSubmit"));
        // Creating a thread also opens it, so the selected channel changes to one of the thread
        // kind.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->selectedChannel() &&
                                     m_state->selectedChannel()->kind == ChannelKind::thread,
                                 10'000);
        const qint64 threadId = m_state->selectedChannel()->id;
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("threadIntro")), 10'000);
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("thread-intro"));
        m_state->selectChannel(*m_state->channelById(channelId));
        // Back in the parent channel, the message that started the thread carries a chip leading
        // to it.
        QTRY_VERIFY(tileOf(topic) && test::findItem(tileOf(topic), QStringLiteral("threadChip")));
        QTRY_VERIFY(shown(QStringLiteral("threadChip")));
        clickShown(QStringLiteral("threadsButton"));
        QTRY_VERIFY(shown(QStringLiteral("threadsCreate")));
        QTRY_VERIFY(shown(QStringLiteral("threadRow-Турнир по шахматам в субботу zebra42")));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("threads-popover"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("threadsCreate")));
        clickShown(QStringLiteral("threadChip"));
        // The second way into the same thread; the id shows that no new one has been made.
        QTRY_COMPARE(m_state->selectedChannel()->id, threadId);
        m_state->selectChannel(*m_state->channelById(channelId));
        QTRY_VERIFY(tileOf(topic));
        QTest::qWait(300);

        // Forward to two channels with a comment.
        pressAction(topic, QStringLiteral("action-forward"));
        QTRY_VERIFY(shown(QStringLiteral("forwardDialog")));
        QTest::qWait(250);
        clickShown(QStringLiteral("forwardTarget-новости"));
        clickShown(QStringLiteral("forwardTarget-код"));
        QTRY_COMPARE(shown(QStringLiteral("forwardSend"))->property("text").toString(),
                     QStringLiteral("Переслать (2)"));
        typeInto(shown(QStringLiteral("forwardComment")), QStringLiteral("look"));
        test::saveScreenshot(m_window, QStringLiteral("forward-dialog"));
        clickShown(QStringLiteral("forwardSend"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("forwardDialog")), 10'000);
        for (const qint64 target : {newsId, codeId}) {
            // The copies are looked for in the service's store by the id of the original, so this
            // holds for both targets without opening either channel here.
            const devserver::Message *copy = nullptr;
            for (const devserver::Message &m : m_service.store().channels.at(target).messages)
                if (m.forwardedFromId == topic)
                    copy = &m;
            QVERIFY2(copy, qPrintable(QString::number(target)));
            // The comment becomes the copy's own content; the original is referred to by its id.
            QCOMPARE(copy->content, QStringLiteral("look"));
        }

        // Search, then a click on the result jumps to it in its channel.
        QQuickItem *box = nullptr;
        QTRY_VERIFY((box = shown(QStringLiteral("searchBox"))));
        typeInto(box, QStringLiteral("zebra42"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown(QStringLiteral("searchPanel")));
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (card = shown(QStringLiteral("resultCard-") + QString::number(topic))), 10'000);
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("search-panel"));
        click(card);
        QObject *pane = find("chatView")->property("pane").value<QObject *>();
        // The jump is done when the message is marked as highlighted, which also shows that the
        // right one was reached.
        QTRY_COMPARE(qint64(pane->property("highlightId").toDouble()), topic);
        clickShown(QStringLiteral("searchClose"));
        QTRY_VERIFY(!shown(QStringLiteral("searchPanel")));
        // Closing the results also has to empty the search box.
        QCOMPARE(box->property("text").toString(), QString());

        // Pin from the bar, unpin in the popover.
        QMetaObject::invokeMethod(shown(QStringLiteral("messageList")), "toPresent");
        QTRY_VERIFY(tileOf(topic));
        QTest::qWait(300);
        pressAction(topic, QStringLiteral("action-pin"));
        // The pin is a time stamp that is either set or not, so pinning and unpinning are both
        // checked through has_value().
        QTRY_VERIFY_WITH_TIMEOUT(history->byId(topic)->pinnedAt.has_value(), 10'000);
        clickShown(QStringLiteral("pinButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("pinCard-") + QString::number(topic)),
                                 10'000);
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("pins-popover"));
        clickShown(QStringLiteral("unpin-") + QString::number(topic));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("pinCard-") + QString::number(topic)),
                                 10'000);
        // The card may go from the popover before the message itself is updated, so both are
        // awaited.
        QTRY_VERIFY_WITH_TIMEOUT(!history->byId(topic)->pinnedAt.has_value(), 10'000);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("pinsPanel")));

        // Edited twice: the history holds both earlier versions and the text it has now.
        for (const QString &text : {QStringLiteral("v2"), QStringLiteral("v3")})
            m_service.raw(
                "PATCH", QStringLiteral("/api/messages/%1").arg(topic), anna,
                QJsonDocument(QJsonObject{{"content", text}}).toJson(QJsonDocument::Compact));
        // Waits for the second edit, which implies the first. That makes three texts in all: the
        // original, "v2" as version 2, and "v3" as the one it has now.
        QTRY_COMPARE_WITH_TIMEOUT(history->byId(topic)->content, QStringLiteral("v3"), 10'000);
        QTRY_VERIFY(tileOf(topic));
        QTest::qWait(300);
        // The edit mark is a link inside the message's text and not an item of its own, so it has
        // to be found by probing the text.
        QVERIFY(clickLink(tileOf(topic), QStringLiteral("trailing:")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("editBlock-Сейчас")), 10'000);
        QVERIFY(shown(QStringLiteral("editBlock-Исходная версия")));
        QVERIFY(shown(QStringLiteral("editBlock-Версия 2")));
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("edit-history"));
        clickShown(QStringLiteral("editHistoryClose"));
        QTRY_VERIFY(!shown(QStringLiteral("editHistoryDialog")));

        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
    // A voice channel's stage with a second participant whose camera shows the engine's test
    // picture; mute and deafen from the stage; a sound from the soundboard heard here; then a
    // call from a friend's own client ringing here, answered and hung up.
    void voiceStageAndCalls()
    {
        test::QmlWarningGuard guard;
        const qint64 clubId = m_service.guild(QStringLiteral("Орвелл Клуб")).id;
        m_state->selectGuild(clubId);
        m_media.localIdentity = QString::number(m_state->me()->id);
        clickShown(QStringLiteral("channelTile-Голосовая"));
        QTRY_VERIFY_WITH_TIMEOUT(m_voice->phase() == VoicePhase::connected, 10'000);
        QTRY_VERIFY(shown(QStringLiteral("voiceStatusPanel")));
        QTRY_VERIFY(shown(QStringLiteral("voiceStage")));

        // Борис's media arrives with his camera on.
        const qint64 borisId = m_service.userId(QStringLiteral("boris"));
        // The room comes into being with the join, so it can be asked for only after the phase is
        // connected.
        media::FakeRoom *room = m_media.lastRoom();
        QVERIFY(room);
        // The identity has to be the user's id as text, the same form as for the local user above;
        // that is how the media is matched to the person the service knows.
        media::FakeParticipant *boris = room->addRemote(QString::number(borisId));
        media::FakePublication *camera =
            boris->add(media::TrackKind::video, media::TrackSource::camera);
        // Emitted by the test in the engine's place: this signal is how the client learns that a
        // track can be shown.
        emit room->trackSubscribed(boris, camera);
        // Stage tiles are named by user id and kind of source. With an id of 7 the camera's tile
        // would be "stageTile-7:cam".
        const QString borisKey = QString::number(borisId) + QStringLiteral(":cam");
        const QString myKey = QString::number(m_state->me()->id) + QStringLiteral(":cam");
        QTRY_VERIFY(shown(QStringLiteral("stageTile-") + borisKey));
        QTRY_VERIFY(shown(QStringLiteral("stageTile-") + myKey));
        // Laid out tiles ask for a receive quality.
        QTRY_VERIFY(camera->quality.has_value());
        QTest::qWait(500);
        test::saveScreenshot(m_window, QStringLiteral("voice-stage"));

        // The four steps go through the toggles and come back: muted, deafened, no longer
        // deafened, no longer muted. If turning the sound on had already unmuted the microphone,
        // the last call would find its condition met and click nothing.
        clickUntil(QStringLiteral("control-mic"), [this] { return m_voice->muted(); });
        clickUntil(QStringLiteral("control-sound"), [this] { return m_voice->deafened(); });
        clickUntil(QStringLiteral("control-sound"), [this] { return !m_voice->deafened(); });
        clickUntil(QStringLiteral("control-mic"), [this] { return !m_voice->muted(); });

        // Focus on Борис's tile, then back to the grid.
        clickUntil(QStringLiteral("stageTile-") + borisKey,
                   [camera] { return camera->quality == media::VideoQuality::high; });
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("voice-stage-focus"));
        // A second click on the tile leaves the focused view.
        clickShown(QStringLiteral("stageTile-") + borisKey);

        // A sound from the soundboard: the service plays it back to the channel.
        const GuildPtr club = m_state->guildById(clubId);
        QVERIFY(club && !club->sounds.isEmpty());
        // Sounds played by the client end up in the fake desktop's list. Others may be there
        // already, so only growth beyond this size counts.
        const qsizetype played = m_desktop.files.size();
        const QString soundName =
            QStringLiteral("sound-") + QString::number(club->sounds.front().id);
        // The soundboard button toggles its panel, so the presence of the first sound in it
        // decides whether another click is needed.
        clickUntil(QStringLiteral("control-soundboard"),
                   [&] { return shown(soundName) != nullptr; });
        QTest::qWait(250);
        test::saveScreenshot(m_window, QStringLiteral("soundboard"));
        clickShown(soundName);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.files.size() > played, 10'000);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(soundName));

        clickUntil(QStringLiteral("control-leave"),
                   [this] { return m_voice->phase() != VoicePhase::connected; });
        QTRY_VERIFY_WITH_TIMEOUT(m_voice->phase() != VoicePhase::connected, 10'000);
        QTRY_VERIFY(!shown(QStringLiteral("voiceStatusPanel")));

        // Борис calls from his own client: it rings here; answering opens the conversation and
        // joins the call; the call panel hangs up.
        test::Mirror borisClient;
        QVERIFY(borisClient.open(m_service, QStringLiteral("boris")));
        // The second client gets an engine of its own, with its own identity, so the two ends of
        // the call do not share any media state.
        media::FakeEngine borisMedia;
        borisMedia.localIdentity = QString::number(borisId);
        VoiceDeps borisDeps;
        borisDeps.engine = &borisMedia;
        // No key is supported or ever held for this controller, so real keyboard state cannot
        // influence the call.
        borisDeps.keysSupported = [] { return false; };
        borisDeps.keyDown = [](int) { return false; };
        borisDeps.autojoin = QString();
        borisDeps.statsLog = QString();
        // Holds references to the client and a pointer to the engine declared above, so it has to
        // come after them: locals are destroyed in reverse order, and this one goes first.
        VoiceController borisVoice(VoiceLinks{*borisClient.state, *borisClient.prefs,
                                              borisClient.state->api(),
                                              borisClient.state->realtime(), borisClient.desktop},
                                   std::move(borisDeps));
        const qint64 dmId =
            m_service.conversationOf(QStringLiteral("anna"), QStringLiteral("boris")).id;
        const ChannelPtr dm = borisClient.state->dmById(dmId);
        QVERIFY(dm);
        // Joining the voice of a direct conversation is what starts a call; the other side then
        // rings.
        test::await(borisVoice.join(*dm));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("incomingCall")), 10'000);
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("incoming-call"));
        clickUntil(QStringLiteral("callAnswer"),
                   [this] { return !shown(QStringLiteral("incomingCall")); });
        // The controller may have no channel while it is still joining, so that is tested before
        // the id. The id proves that the call was joined and not the voice channel from before.
        QTRY_VERIFY_WITH_TIMEOUT(m_voice->phase() == VoicePhase::connected && m_voice->channel() &&
                                     m_voice->channel()->id == dmId,
                                 10'000);
        QTRY_VERIFY(!shown(QStringLiteral("incomingCall")));
        QTRY_VERIFY(shown(QStringLiteral("callHangUp")));
        // The conversation list carries the session panel during the call.
        QTRY_VERIFY(shown(QStringLiteral("voiceStatusPanel")));
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("call-panel"));
        // The call's screen button opens the picker on the screens.
        clickShown(QStringLiteral("callShare"));
        QTRY_VERIFY(shown(QStringLiteral("shareSource-screen:0")));
        clickShown(QStringLiteral("shareCancel"));
        QTRY_VERIFY(!shown(QStringLiteral("shareSources")));
        // Cancelling the picker must not have started anything.
        QVERIFY(!m_voice->screenSharing());
        clickUntil(QStringLiteral("callHangUp"),
                   [this] { return m_voice->phase() != VoicePhase::connected; });
        QTRY_VERIFY_WITH_TIMEOUT(m_voice->phase() != VoicePhase::connected, 10'000);
        // Both ends have to be out before the call's panel is expected to go, and the controller
        // should be idle before it is destroyed at the end of the slot.
        test::await(borisVoice.leave());
        QTRY_VERIFY(!shown(QStringLiteral("dmCallPanel")));

        const QStringList marked = test::textsNotPlain(m_window->contentItem());
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join('\n')));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
    // The voice page from the settings: the fake engine's devices, music mode locking the
    // processing switches.
    void voiceSettingsPage()
    {
        test::QmlWarningGuard guard;
        clickShown(QStringLiteral("settingsButton"));
        clickShown(QStringLiteral("settingsNav-Голос и звук"));
        QTRY_VERIFY(shown(QStringLiteral("voiceTab")));
        // The devices are listed in the background, so the page is judged only after the loading
        // mark has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("devicesLoading")), 10'000);
        QVERIFY(shown(QStringLiteral("devicePicker-input")));
        QVERIFY(!shown(QStringLiteral("devicesError")));
        clickShown(QStringLiteral("musicMode"));
        // Music mode decides over the processing switches, so they stay visible but cannot be
        // operated while it is on.
        QTRY_VERIFY(!shown(QStringLiteral("noiseSuppression"))->isEnabled());
        // The camera shows only when asked.
        QVERIFY(!shown(QStringLiteral("cameraPreviewVideo")));
        clickShown(QStringLiteral("cameraPreviewStart"));
        QTRY_VERIFY(shown(QStringLiteral("cameraPreviewVideo")));
        QTest::qWait(300);
        test::saveScreenshot(m_window, QStringLiteral("voice-settings"));
        // Switched off again, which both checks that the switches come back and leaves the setting
        // as it was.
        clickShown(QStringLiteral("musicMode"));
        QTRY_VERIFY(shown(QStringLiteral("noiseSuppression"))->isEnabled());
        clickShown(QStringLiteral("settingsClose"));
        QTRY_VERIFY(!shown(QStringLiteral("voiceTab")));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
    }
};

// Provides main() with the application object that windows, clipboard and event loop need. The moc
// output is included below it because the class is declared in a source file, and the generated
// code has to see the full class first.
QTEST_MAIN(TestHomeFlow)
#include "tst_home_flow.moc"
