/*
 * Opens event sockets for several demo users of one running service, lets one of them act and
 * checks what the others receive. Messages go out through sendJson; the answers are read from the
 * other sockets by event type, by user or by a predicate. Where silence or internal state is the
 * expected outcome, the slots look straight into the service's store, which works because it runs
 * in the same process. All slots share that store, so a status changed by one is still there for
 * the next.
 */
#include "devserver_fixture.h"

#include <QTest>

using namespace devserver;
using namespace orvell::test;

// What clients tell the local service on the event socket, and what it tells the others.
class TestDevServerRealtime : public QObject {
    Q_OBJECT

    DemoService m_service;

    static void sendJson(EventSocket &events, const QJsonObject &message)
    {
        events.socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    // Asks for the friend list over HTTP as the viewer. Without such a friend the result is an
    // empty string, so a comparison with a real status fails.
    QString presenceSeenBy(const QString &viewer, const QString &username)
    {
        const auto friends = m_service.api().get("/api/friends", m_service.token(viewer));
        for (const QJsonValue &f : friends.json.toArray()) {
            if (f["user"]["username"].toString() == username)
                return f["presence"].toString();
        }
        return {};
    }

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    void presence()
    {
        // Both watchers connect before dasha does, so they are already there when her first
        // connection sends out the event.
        auto anna = m_service.socket(m_service.token("anna"));
        auto egor = m_service.socket(m_service.token("egor")); // shares only the games server
        QVERIFY(anna && egor);
        const qint64 dasha = m_service.userId("dasha");
        const QJsonObject online{
            {"type", "presence"}, {"userId", dasha}, {"status", "online"}, {"online", true}};

        auto first = m_service.socket(m_service.token("dasha"));
        QVERIFY(first);
        QCOMPARE(waitAbout(*anna, "presence", dasha), online);
        QCOMPARE(waitAbout(*egor, "presence", dasha), online);
        QCOMPARE(waitAbout(*first, "presence", dasha), online); // the user too
        auto second = m_service.socket(m_service.token("dasha"));
        QVERIFY(second);

        // Inactivity belongs to the user, not to the socket: the second socket alone makes dasha
        // idle while the first is open, and below the first one takes it back although the second
        // never did.
        sendJson(*second, {{"type", "idle"}, {"idle", true}});
        QCOMPARE(QJsonValue(waitAbout(*anna, "presence", dasha))["status"].toString(),
                 QStringLiteral("idle"));
        QCOMPARE(presenceSeenBy("anna", "dasha"), QStringLiteral("idle"));
        sendJson(*first, {{"type", "idle"}, {"idle", false}});
        QCOMPARE(QJsonValue(waitAbout(*anna, "presence", dasha))["status"].toString(),
                 QStringLiteral("online"));

        // Only the last socket going away makes the user offline.
        first->socket.close();
        // The service learns of the close asynchronously. Waiting for its count to drop from 2 to
        // 1 ensures that the next idle message is handled with one socket left, which proves that
        // dasha still counts as present.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.store().connections.value(dasha), 1, 5'000);
        sendJson(*second, {{"type", "idle"}, {"idle", true}});
        QCOMPARE(QJsonValue(waitAbout(*anna, "presence", dasha))["status"].toString(),
                 QStringLiteral("idle"));
        second->socket.close();
        const QJsonObject offline = waitAbout(*anna, "presence", dasha);
        QCOMPARE(offline["status"].toString(), QStringLiteral("offline"));
        QCOMPARE(offline["online"].toBool(), false);
        // The inactivity is forgotten with the connection.
        auto third = m_service.socket(m_service.token("dasha"));
        QVERIFY(third);
        // Dasha was idle when her second socket closed, so a remembered flag would bring her back
        // as idle here.
        QCOMPARE(waitAbout(*anna, "presence", dasha), online);
    }

    // A chosen status outranks inactivity; an invisible user never shows.
    void idleKeepsChosenStatus_data()
    {
        QTest::addColumn<QString>("status");
        // Holds the presence expected after the idle message, not a flag: dnd stays dnd, while
        // invisible reads as offline.
        QTest::addColumn<QString>("idle");
        QTest::newRow("do not disturb") << "dnd"
                                        << "dnd";
        QTest::newRow("invisible") << "invisible"
                                   << "offline";
    }

    void idleKeepsChosenStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, idle);
        // A reference into the store, so the assignment below changes the service's own user. The
        // demo data must contain zhenya.
        User &zhenya = *m_service.store().userByName("zhenya");
        zhenya.status = status;
        auto socket = m_service.socket(m_service.token("zhenya"));
        QVERIFY(socket);
        sendJson(*socket, {{"type", "idle"}, {"idle", true}});
        // The shown presence is meant to stay the same, so there is no change to wait for. Polling
        // autoIdle tells when the message has been handled; before that, the next check would
        // prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.store().autoIdle.count(zhenya.id), size_t(1), 5'000);
        QCOMPARE(m_service.store().presenceOf(zhenya.id), idle);
        socket->socket.close();
        // The next row uses the same user, so it must start without an open connection and with
        // the usual status.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.store().connections.value(zhenya.id), 0, 5'000);
        zhenya.status = QStringLiteral("online");
    }

    void typing()
    {
        auto anna = m_service.socket(m_service.token("anna"));
        auto grisha = m_service.socket(m_service.token("grisha"));
        QVERIFY(anna && grisha);
        const qint64 lobby = m_service.channel("общий").id;
        // A channel the sender cannot see, and a voice channel: nobody hears of it.
        sendJson(*grisha, {{"type", "typing"}, {"channelId", m_service.channel("таверна").id}});
        sendJson(*grisha, {{"type", "typing"}, {"channelId", m_service.channel("Голосовая").id}});
        // Frames of one socket arrive in order, so once the lobby event is out, the two messages
        // before it have already been received. An event for either would carry another channelId.
        sendJson(*grisha, {{"type", "typing"}, {"channelId", lobby}});
        // The client sends no userId; the service adds the sender's. Grisha gets his own event
        // back as well.
        const QJsonObject expected{
            {"type", "typing"}, {"channelId", lobby}, {"userId", m_service.userId("grisha")}};
        QCOMPARE(anna->waitFor("typing"), expected);
        QCOMPARE(grisha->waitFor("typing"), expected);
    }

    // Sends eight frames the service must drop, then one valid typing message as a marker. When
    // anna receives its event, the bad frames before it have been read, so the checks at the end
    // need no delay.
    void malformedFramesAreIgnored()
    {
        auto anna = m_service.socket(m_service.token("anna"));
        auto grisha = m_service.socket(m_service.token("grisha"));
        QVERIFY(anna && grisha);
        grisha->socket.sendTextMessage("not json");
        grisha->socket.sendTextMessage(R"([{"type":"typing","channelId":1}])");
        grisha->socket.sendBinaryMessage(QByteArray("\x01\x02", 2));
        sendJson(*grisha, {{"type", "unknown"}});
        sendJson(*grisha, {{"type", "typing"}, {"channelId", "1"}});
        sendJson(*grisha, {{"type", "idle"}, {"idle", "yes"}});
        sendJson(*grisha, {{"type", "voice_join"}});
        sendJson(*grisha, {{"type", "voice_update"}, {"muted", true}}); // not in a call
        sendJson(*grisha, {{"type", "typing"}, {"channelId", m_service.channel("общий").id}});
        QCOMPARE(QJsonValue(anna->waitFor("typing"))["userId"].toInteger(),
                 m_service.userId("grisha"));
        QCOMPARE(grisha->socket.state(), QAbstractSocket::ConnectedState);
        // Neither the voice_join without a channel nor the voice_update outside a call may leave a
        // voice state behind.
        QVERIFY(!m_service.store().voiceStates.count(m_service.userId("grisha")));
    }

    void voice()
    {
        auto anna = m_service.socket(m_service.token("anna"));
        auto grisha = m_service.socket(m_service.token("grisha")); // the club only
        auto egor = m_service.socket(m_service.token("egor"));     // both servers
        auto boris = m_service.socket(m_service.token("boris"));   // anna's conversation
        QVERIFY(anna && grisha && egor && boris);
        const qint64 annaId = m_service.userId("anna");
        const qint64 club = m_service.guild(QStringLiteral("Орвелл Клуб")).id;
        const qint64 games = m_service.guild(QStringLiteral("Игротека")).id;
        const qint64 lounge = m_service.channel("Голосовая").id;
        const qint64 party = m_service.channel("Пати").id;
        const qint64 dm = m_service.conversationOf("anna", "boris").id;
        // Builds the whole expected event, so each comparison covers every field. The user is
        // always anna, and guild 0 is used for a call in a conversation.
        const auto state = [annaId](qint64 guild, qint64 channel, bool muted, bool deafened) {
            return QJsonObject{{"type", "voice_state"},
                               {"state", QJsonObject{{"userId", annaId},
                                                     {"guildId", guild},
                                                     {"channelId", channel},
                                                     {"muted", muted},
                                                     {"deafened", deafened}}}};
        };
        const auto left = [annaId](qint64 guild, qint64 channel) {
            return QJsonObject{{"type", "voice_leave"},
                               {"guildId", guild},
                               {"channelId", channel},
                               {"userId", annaId}};
        };

        sendJson(
            *anna,
            {{"type", "voice_join"}, {"channelId", lounge}, {"muted", false}, {"deafened", false}});
        QCOMPARE(grisha->waitFor("voice_state"), state(club, lounge, false, false));
        QCOMPARE(anna->waitFor("voice_state"), state(club, lounge, false, false));
        // Deafened counts as muted.
        sendJson(*anna, {{"type", "voice_update"}, {"muted", false}, {"deafened", true}});
        // The update names no channel; the service fills in the club and the lounge from the state
        // it holds for anna.
        QCOMPARE(grisha->waitFor("voice_state"), state(club, lounge, true, true));

        // Moving to another server: those who only see the old one learn that she left.
        sendJson(
            *anna,
            {{"type", "voice_join"}, {"channelId", party}, {"muted", false}, {"deafened", false}});
        // Anna sent no voice_leave: joining the second channel ends the first by itself, as a user
        // has one voice state.
        QCOMPARE(grisha->waitFor("voice_leave"), left(club, lounge));
        // Egor is in both servers: he sees her in the club first, then in the games.
        QCOMPARE(waitMatching(*egor, "voice_state",
                              [games](const QJsonObject &e) {
                                  // A missing key gives an undefined value, which toInteger turns
                                  // into 0, so an event without a guildId is passed over instead
                                  // of matched.
                                  return QJsonValue(e)["state"]["guildId"].toInteger() == games;
                              }),
                 state(games, party, false, false));
        sendJson(*anna, {{"type", "voice_leave"}});
        QCOMPARE(egor->waitFor("voice_leave"), left(games, party));
        QVERIFY(!m_service.store().voiceStates.count(annaId));

        // A call in a conversation, ended by closing the last socket.
        sendJson(*anna,
                 {{"type", "voice_join"}, {"channelId", dm}, {"muted", true}, {"deafened", false}});
        QCOMPARE(waitMatching(*boris, "voice_state",
                              [dm](const QJsonObject &e) {
                                  return QJsonValue(e)["state"]["channelId"].toInteger() == dm;
                              }),
                 state(0, dm, true, false));
        // Grisha is not part of the conversation. Silence can only be shown by waiting, here for
        // 200 ms.
        QVERIFY(grisha->waitFor("voice_state", 200).isEmpty());
        const auto detail = m_service.api().get("/api/dms", m_service.token("boris"));
        bool listed = false;
        // A client that loads its conversations after the call began learns of it from
        // voiceStates, which must hold anna's entry alone.
        for (const QJsonValue &c : detail.json.toArray())
            listed =
                listed || (c["id"].toInteger() == dm && c["voiceStates"].toArray().size() == 1);
        QVERIFY(listed);
        anna->socket.close();
        QCOMPARE(waitMatching(
                     *boris, "voice_leave",
                     [dm](const QJsonObject &e) { return e.value("channelId").toInteger() == dm; }),
                 left(0, dm));

        // Channels one cannot join: a text channel, a server not joined.
        sendJson(*grisha, {{"type", "voice_join"}, {"channelId", m_service.channel("общий").id}});
        sendJson(*grisha, {{"type", "voice_join"}, {"channelId", party}});
        // No event is awaited for a refused join, so a fixed pause gives the service time to read
        // both messages before the store is checked.
        QTest::qWait(100);
        QVERIFY(!m_service.store().voiceStates.count(m_service.userId("grisha")));
    }
};

QTEST_GUILESS_MAIN(TestDevServerRealtime)
#include "tst_devserver_realtime.moc"
