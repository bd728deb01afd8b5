/*
 * Drives the message side of a demo DevServer over HTTP and web sockets, and compares the answers,
 * the pushed events and the server's own store. A test acts as a named demo user through call() or
 * send(), then reads the effect from the response, from another user's EventSocket, or directly
 * from store(). One service is started for the whole class and never reset, so messages, votes and
 * audit entries of earlier tests stay. For this reason the tests take ids from answers or from the
 * store, and compare counts with a value noted beforehand.
 */
#include "devserver_fixture.h"

#ifdef ORVELL_DEVSERVER_ROOM_TOKENS
#include "livekit/access_token.h"
#endif

#include <QBuffer>
#include <QTest>

using namespace devserver;
using namespace orvell::test;

namespace {

// A single Cyrillic letter is enough, so a text with Latin names or numbers in it passes too. Ё
// and ё are listed apart because they lie outside the ranges А-Я and а-я.
bool isRussian(const QString &text)
{
    return text.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")));
}

// Keeps the order of the array, which the paging, pin and search tests rely on. A value that is no
// array gives an empty list, and an entry without an id gives 0.
QList<qint64> idsOf(const QJsonValue &messages)
{
    QList<qint64> ids;
    for (const QJsonValue &m : messages.toArray())
        ids << m["id"].toInteger();
    return ids;
}

} // namespace

// Messages and everything hanging off them, over real sockets: history pages, sending, edits,
// deletion, reactions, pins, read state, polls, threads, forwarding, search and voice tokens.
class TestDevServerMessages : public QObject {
    Q_OBJECT

    DemoService m_service;

    QString token(const QString &user) { return m_service.token(user); }
    Store &store() { return m_service.store(); }
    qint64 channelId(const QString &name) { return m_service.channel(name).id; }

    DevClient::Response call(const QString &user, const QByteArray &method, const QString &path,
                             const QJsonObject &body = {})
    {
        // An empty object is passed on as Undefined, not as {}. A test therefore cannot send an
        // empty JSON object through here, and calls without a body can leave the argument out.
        return m_service.api().call(
            method, path, body.isEmpty() ? QJsonValue(QJsonValue::Undefined) : body, token(user));
    }

    DevClient::Response send(const QString &user, qint64 channel, const QJsonObject &body)
    {
        return call(user, "POST", QStringLiteral("/api/channels/%1/messages").arg(channel), body);
    }

    // Returns the new message's id, or 0 if the server refused it. The callers put the id straight
    // into a path, so after a refusal their next request fails with it.
    qint64 sendText(const QString &user, const QString &channel, const QString &text)
    {
        const auto r = send(user, channelId(channel), {{"content", text}});
        return r.status == 200 ? r.json["id"].toInteger() : 0;
    }

    // The viewer's copy of a server channel, from the server detail.
    QJsonObject channelAs(const QString &user, const QString &name)
    {
        // The name is looked up in the store, which knows every channel whoever asks. What the
        // user may see is decided only by the server detail fetched next.
        const Channel &channel = m_service.channel(name);
        const auto detail =
            call(user, "GET", QStringLiteral("/api/guilds/%1").arg(channel.guildId));
        for (const QJsonValue &c : detail.json["channels"].toArray()) {
            if (c["id"].toInteger() == channel.id)
                return c.toObject();
        }
        // Threads come in a list of their own, so a thread's name works here as well as a
        // channel's.
        for (const QJsonValue &c : detail.json["threads"].toArray()) {
            if (c["id"].toInteger() == channel.id)
                return c.toObject();
        }
        // Reached when the user's detail does not list the channel. Its fields then read as 0 or
        // empty in the checks.
        return {};
    }

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    void paging()
    {
        const Channel &lobby = m_service.channel("общий");
        // Two full pages of 50 must fit with messages to spare, otherwise the sizes below would
        // say nothing about the limit.
        QVERIFY(lobby.messages.size() > 120);
        const QString path = QStringLiteral("/api/channels/%1/messages").arg(lobby.id);

        const auto newest = call("grisha", "GET", path + "?limit=50");
        QCOMPARE(newest.status, 200);
        const QList<qint64> page = idsOf(newest.json);
        QCOMPARE(page.size(), 50);
        // Without "before" the page is the newest one, and its last entry is the newest message:
        // pages run from old to new.
        QCOMPARE(page.last(), *lobby.lastMessageId());
        QVERIFY(std::is_sorted(page.begin(), page.end()));

        // "before" excludes the id it names. The id given is the oldest of the first page, so the
        // second page has to end just ahead of it.
        const auto older =
            call("grisha", "GET", path + QStringLiteral("?limit=50&before=%1").arg(page.first()));
        const QList<qint64> previous = idsOf(older.json);
        QCOMPARE(previous.size(), 50);
        QVERIFY(std::is_sorted(previous.begin(), previous.end()));
        // The two pages meet without a gap: the message right before the first page ends it.
        const auto at = std::find_if(lobby.messages.begin(), lobby.messages.end(),
                                     [&](const Message &m) { return m.id == page.first(); });
        QCOMPARE(previous.last(), std::prev(at)->id);

        QCOMPARE(idsOf(call("grisha", "GET", path).json), page); // 50 by default
        // A limit above 50 is cut down to 50, not refused. The channel has more than 120 messages,
        // so the size comes from the cap.
        QCOMPARE(idsOf(call("grisha", "GET", path + "?limit=500").json).size(), 50);
        // A small limit keeps the newest end: mid(47) of the 50 ids leaves the last three.
        QCOMPARE(idsOf(call("grisha", "GET", path + "?limit=3").json), page.mid(47));
        // Nothing is older than the very first message. That is an empty page and no error, which
        // is how a client finds the start of the history.
        QCOMPARE(idsOf(call("grisha", "GET",
                            path + QStringLiteral("?before=%1").arg(lobby.messages.front().id))
                           .json),
                 QList<qint64>{});
        QCOMPARE(call("grisha", "GET", path + "?before=abc").status, 400);
        const QJsonObject first = newest.json.toArray().first().toObject();
        // Only the presence of the keys is checked. The key is given as the failure text, so a
        // failing run names the one that is missing.
        for (const char *key : {"id", "channelId", "author", "content", "createdAt", "attachments",
                                "reactions", "mentions", "embeds"})
            QVERIFY2(first.contains(QLatin1String(key)), key);
    }

    void sendReachesEveryone()
    {
        // Both sockets are open before anything is sent, because they have to receive the events
        // pushed from here on.
        auto annaEvents = m_service.socket(token("anna"));
        auto grishaEvents = m_service.socket(token("grisha"));
        QVERIFY(annaEvents && grishaEvents);
        const qint64 lobby = channelId("общий");
        const qint64 replyTo = m_service.channel("общий").messages.back().id;
        const qint64 grisha = m_service.userId("grisha");

        const auto r = send("anna", lobby,
                            {{"content", QStringLiteral("Привет, <@%1> и <@999>!").arg(grisha)},
                             {"replyToId", replyTo}});
        QCOMPARE(r.status, 200);
        const qint64 id = r.json["id"].toInteger();
        QCOMPARE(r.json["channelId"].toInteger(), lobby);
        QCOMPARE(r.json["author"]["username"].toString(), QStringLiteral("anna"));
        QCOMPARE(r.json["mentions"].toArray(), QJsonArray{grisha}); // unknown users are no mention
        QCOMPARE(r.json["replyTo"]["id"].toInteger(), replyTo);

        // The author's own socket gets the event too, not just the other members'.
        for (EventSocket *events : {annaEvents.get(), grishaEvents.get()}) {
            const QJsonObject created = events->waitFor("message_create");
            QCOMPARE(created["message"]["id"].toInteger(), id);
        }
        // Sending moves the author's own read position, so that it does not show as unread.
        QCOMPARE(channelAs("anna", "общий")["lastReadId"].toInteger(), id);
        // At least one, not exactly one, because the shared demo data may hold earlier mentions of
        // grisha.
        QVERIFY(channelAs("grisha", "общий")["mentionCount"].toInt() >= 1);
        // Conversations tell only their members.
        const qint64 dm = m_service.conversationOf("anna", "boris").id;
        QCOMPARE(send("boris", dm, {{"content", "лично"}}).status, 200);
        // Anna's copy is awaited first. The event has then already gone out when grisha's socket
        // is given its 300 ms of silence.
        QVERIFY(!annaEvents->waitFor("message_create").isEmpty());
        // This works only because waitFor() uses up the event it returns: grisha's socket already
        // got the lobby's message_create in the loop above, and that one must not turn up again.
        QVERIFY(grishaEvents->waitFor("message_create", 300).isEmpty());
    }

    void sendWithAttachmentsAndSticker()
    {
        // The size is chosen so that the reduced one comes out whole: the long side goes from 2600
        // to 2560, and 260 * 2560 / 2600 is exactly 256.
        QImage image(2600, 260, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString big =
            m_service.upload(token("anna"), "message", "wide.png", png).object()["id"].toString();
        const QString text =
            m_service.upload(token("anna"), "message", "a.txt", "x").object()["id"].toString();
        const qint64 lobby = channelId("общий");

        // "compress" covers the whole message but changes only the image. The text file keeps its
        // id, and the order of attachmentIds is kept in the answer.
        const auto compressed =
            send("anna", lobby,
                 {{"content", ""}, {"attachmentIds", QJsonArray{big, text}}, {"compress", true}});
        QCOMPARE(compressed.status, 200);
        const QJsonArray attachments = compressed.json["attachments"].toArray();
        QCOMPARE(attachments.size(), 2);
        QCOMPARE(attachments[0]["width"].toInt(), 2560);
        QCOMPARE(attachments[0]["height"].toInt(), 256);
        QVERIFY(attachments[0]["id"].toString() != big); // a smaller copy
        QCOMPARE(attachments[1]["id"].toString(), text);
        QCOMPARE(attachments[1]["asFile"].toBool(), false);

        // The same upload is sent a second time, so the first message has not used it up. As a
        // file it keeps its id and its full width of 2600.
        const auto asFile =
            send("anna", lobby, {{"attachmentIds", QJsonArray{big}}, {"asFile", true}});
        QCOMPARE(asFile.json["attachments"][0]["id"].toString(), big);
        QCOMPARE(asFile.json["attachments"][0]["width"].toInt(), 2600);
        QCOMPARE(asFile.json["attachments"][0]["asFile"].toBool(), true);

        const qint64 sticker = m_service.guild(QStringLiteral("Орвелл Клуб")).stickers.first().id;
        // The content is empty, which the "empty" row of sendRefusals refuses. A sticker is enough
        // to make it a message.
        const auto withSticker = send("grisha", lobby, {{"content", ""}, {"stickerId", sticker}});
        QCOMPARE(withSticker.status, 200);
        QCOMPARE(withSticker.json["sticker"]["id"].toInteger(), sticker);
        // Stickers of a server the sender is not in cannot be sent.
        const qint64 dm = m_service.conversationOf("anna", "boris").id;
        // A club sticker is not tied to the club's channels: boris may use it in his conversation
        // with anna.
        QCOMPARE(send("boris", dm, {{"stickerId", sticker}}).status, 200);
        // An id that belongs to no sticker is answered with 404.
        QCOMPARE(send("boris", dm, {{"stickerId", 12345}}).status, 404);
    }

    void sendRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("channel"); // a channel name, "dm" for anna and boris, or an id
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");

        // Blanks alone count as no content.
        QTest::newRow("empty") << "grisha"
                               << "общий" << QJsonObject{{"content", "   "}} << 400;
        QTest::newRow("4001 characters")
            << "grisha"
            << "общий" << QJsonObject{{"content", QString(4001, u'я')}} << 400;
        // This id has the form of a real one but was never uploaded, while the next row's has not
        // even the form. Both get the same 400.
        QTest::newRow("unknown file")
            << "grisha"
            << "общий"
            << QJsonObject{{"content", "x"},
                           {"attachmentIds", QJsonArray{"0123456789abcdef0123456789abcdef"}}}
            << 400;
        QTest::newRow("not a file id")
            << "grisha"
            << "общий" << QJsonObject{{"content", "x"}, {"attachmentIds", QJsonArray{"../../x"}}}
            << 400;
        QTest::newRow("eleven files")
            << "grisha"
            << "общий"
            << QJsonObject{{"content", "x"},
                           {"attachmentIds",
                            QJsonArray{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}}}
            << 400;
        QTest::newRow("content not text") << "grisha"
                                          << "общий" << QJsonObject{{"content", 5}} << 400;
        // Blank options are dropped before they are counted, so "да" and " " leave one.
        QTest::newRow("poll with one option")
            << "grisha"
            << "общий"
            << QJsonObject{{"poll",
                            QJsonObject{{"question", "?"}, {"options", QJsonArray{"да", " "}}}}}
            << 400;
        QTest::newRow("poll without question")
            << "grisha"
            << "общий"
            << QJsonObject{{"poll",
                            QJsonObject{{"question", " "}, {"options", QJsonArray{"a", "b"}}}}}
            << 400;
        // The answer is 404 rather than 403, the same as for the unknown channel below. It does
        // not tell grisha that the channel exists.
        QTest::newRow("server not joined") << "grisha"
                                           << "таверна" << QJsonObject{{"content", "x"}} << 404;
        QTest::newRow("someone else's conversation")
            << "egor"
            << "dm" << QJsonObject{{"content", "x"}} << 404;
        // Grisha can reach this channel, as voiceTokens() shows. It is the channel's kind that is
        // refused, hence 400 and not 404.
        QTest::newRow("voice channel") << "grisha"
                                       << "Голосовая" << QJsonObject{{"content", "x"}} << 400;
        QTest::newRow("unknown channel") << "grisha"
                                         << "123" << QJsonObject{{"content", "x"}} << 404;
    }

    void sendRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, channel);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);

        // A text that is no number gives 0, which marks it as a name. "dm" is tested first, since
        // it is a keyword of this table and not a channel to look up. "123" is used as the id
        // itself.
        qint64 id = channel.toLongLong();
        if (channel == QLatin1String("dm"))
            id = m_service.conversationOf("anna", "boris").id;
        else if (id == 0)
            id = channelId(channel);
        const auto before = m_service.store().channels.at(channelId("общий")).messages.size();
        const auto r = send(user, id, body);
        QCOMPARE(r.status, status);
        // The text is meant for the user, so each refusal must explain itself in Russian. If it
        // does not, the whole body is printed.
        QVERIFY2(isRussian(r.json["message"].toString()), r.body.constData());
        // A refusal must leave nothing behind in the lobby, where most of the rows post.
        QCOMPARE(m_service.store().channels.at(channelId("общий")).messages.size(), before);
    }

    void replyOnlyWithinChannel()
    {
        // Anna can read this message herself. The refusal therefore comes from the channel it is
        // in, not from her rights.
        const qint64 elsewhere = m_service.conversationOf("anna", "boris").messages.front().id;
        const auto r =
            send("anna", channelId("общий"), {{"content", "x"}, {"replyToId", elsewhere}});
        QCOMPARE(r.status, 400);
    }

    void slowmode_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("wait"); // the end of the refusal, as a pattern
        // Each row has a user of its own. The wait of an earlier row would still be running for
        // its user, and the first message below has to pass. Two values are allowed because a
        // second may turn between the two messages.
        QTest::newRow("seconds") << "grisha" << 30 << "(29|30) с";
        // 65 seconds are 1 min 5 s, or 1 min 4 s once a second has passed.
        QTest::newRow("minutes and seconds") << "dasha" << 65 << "1 мин [45] с";
        // Units that are zero are left out: 3600 seconds read "1 ч", and a second later "59 мин 59
        // с". The parentheses matter, since without them the "|" would split the whole pattern the
        // test builds around this one.
        QTest::newRow("a whole hour") << "ilya" << 3600 << "(1 ч|59 мин 59 с)";
        // 3723 = 3600 + 2 * 60 + 3, so all three units appear, with 3 or 2 seconds left.
        QTest::newRow("every unit") << "egor" << 3723 << "1 ч 2 мин [23] с";
    }

    void slowmode()
    {
        QFETCH(QString, user);
        QFETCH(int, seconds);
        QFETCH(QString, wait);
        Channel &code = m_service.channel("код");
        // A reference into the running server's store: the change takes effect with the next
        // request.
        code.slowmodeSeconds = seconds;

        // The first message passes and starts the wait that the second one runs into.
        QCOMPARE(send(user, code.id, {{"content", "первое"}}).status, 200);
        const auto refused = send(user, code.id, {{"content", "второе"}});
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.json["error"].toString(), QStringLiteral("slowmode"));
        const QString message = refused.json["message"].toString();
        // Anchored at both ends, so an extra unit or trailing words fail the match too.
        QVERIFY2(QRegularExpression(QStringLiteral("^Медленный режим: подождите ") + wait + "$")
                     .match(message)
                     .hasMatch(),
                 qPrintable(message));
        // A forward into the channel is a message too.
        const qint64 any = m_service.channel("общий").messages.front().id;
        QCOMPARE(call(user, "POST", QStringLiteral("/api/messages/%1/forward").arg(any),
                      {{"channelId", code.id}})
                     .status,
                 429);
        // The store is shared. slowmodeExemptions() posts to this channel next and needs slow mode
        // to be on there, or its rows would pass for anyone.
        code.slowmodeSeconds = 30;
    }

    void slowmodeExemptions_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("channel");
        QTest::newRow("owner") << "anna"
                               << "код";
        QTest::newRow("manages messages") << "boris"
                                          << "код";
        QTest::newRow("manages channels") << "zhenya"
                                          << "код";
        // "group" is not a channel name here: the test turns it into the group conversation it
        // finds in the store.
        QTest::newRow("conversation") << "vera"
                                      << "group";
    }

    void slowmodeExemptions()
    {
        QFETCH(QString, user);
        QFETCH(QString, channel);
        qint64 id = 0;
        if (channel == QLatin1String("group")) {
            for (auto &[key, c] : store().channels) {
                if (c.kind == QLatin1String("group")) {
                    // The conversation is given a wait on purpose. Without one, two messages in a
                    // row would prove no exemption.
                    c.slowmodeSeconds = 30;
                    id = key;
                }
            }
        } else {
            id = channelId(channel);
        }
        QCOMPARE(send(user, id, {{"content", "раз"}}).status, 200);
        // This is the message that counts. For a user without an exemption it would be answered
        // with 429.
        QCOMPARE(send(user, id, {{"content", "два"}}).status, 200);
    }

    void editsKeepHistory()
    {
        auto borisEvents = m_service.socket(token("boris"));
        QVERIFY(borisEvents);
        const qint64 id = sendText("anna", "общий", "версия 1");
        const QString path = QStringLiteral("/api/messages/%1").arg(id);

        // Boris may delete other people's messages, as deletion() shows, but that right does not
        // extend to rewriting them.
        QCOMPARE(call("boris", "PATCH", path, {{"content", "чужое"}}).status, 403);
        const auto edited = call("anna", "PATCH", path, {{"content", "версия 2"}});
        QCOMPARE(edited.status, 200);
        QCOMPARE(edited.json["content"].toString(), QStringLiteral("версия 2"));
        QVERIFY(edited.json["editedAt"].isString());
        // The event is wrapped in a QJsonValue, whose [] only reads and gives undefined for a
        // missing key. If no event comes, the comparison fails on an empty string.
        QCOMPARE(
            QJsonValue(borisEvents->waitFor("message_update"))["message"]["content"].toString(),
            QStringLiteral("версия 2"));
        QCOMPARE(call("anna", "PATCH", path, {{"content", "версия 3"}}).status, 200);
        // Saving the same text again records nothing.
        QCOMPARE(call("anna", "PATCH", path, {{"content", "версия 3"}}).status, 200);
        QCOMPARE(call("anna", "PATCH", path, {{"content", "  "}}).status, 400);

        const auto edits = call("grisha", "GET", path + "/edits");
        QCOMPARE(edits.status, 200);
        const QJsonArray versions = edits.json.toArray();
        // Only replaced texts are kept, oldest first: 1 and 2 are history, 3 is the message
        // itself. The repeated save and the refused blank one have added nothing.
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions[0]["content"].toString(), QStringLiteral("версия 1"));
        QCOMPARE(versions[1]["content"].toString(), QStringLiteral("версия 2"));
        // The times are compared as strings. They may be equal, since the edits follow each other
        // closely.
        QVERIFY(versions[0]["createdAt"].toString() <= versions[1]["createdAt"].toString());
        QCOMPARE(call("grisha", "GET", "/api/messages/1/edits").status, 404);
    }

    void deletion()
    {
        auto annaEvents = m_service.socket(token("anna"));
        auto grishaEvents = m_service.socket(token("grisha"));
        QVERIFY(annaEvents && grishaEvents);
        const qint64 lobby = channelId("общий");
        const qint64 own = sendText("grisha", "общий", "удалю сам");
        // 403, not 404: egor can see the message in the lobby but has no right to remove it.
        QCOMPARE(call("egor", "DELETE", QStringLiteral("/api/messages/%1").arg(own)).status, 403);
        const auto auditBefore = store().auditLog.size();
        QCOMPARE(call("grisha", "DELETE", QStringLiteral("/api/messages/%1").arg(own)).status, 204);
        for (EventSocket *events : {annaEvents.get(), grishaEvents.get()}) {
            const QJsonObject deleted = events->waitFor("message_delete");
            QCOMPARE(deleted["channelId"].toInteger(), lobby);
            QCOMPARE(deleted["messageId"].toInteger(), own);
        }
        QCOMPARE(store().auditLog.size(), auditBefore); // one's own message is no moderation
        // Once deleted, the message is unknown even to its author, for deleting again and for
        // editing alike.
        QCOMPARE(call("grisha", "DELETE", QStringLiteral("/api/messages/%1").arg(own)).status, 404);
        QCOMPARE(
            call("grisha", "PATCH", QStringLiteral("/api/messages/%1").arg(own), {{"content", "x"}})
                .status,
            404);

        const qint64 theirs = sendText("grisha", "общий", "уберёт модератор");
        QCOMPARE(call("boris", "DELETE", QStringLiteral("/api/messages/%1").arg(theirs)).status,
                 204);
        // The entry names the author by display name and keeps the channel and the text, because
        // the message can no longer be looked up.
        const AuditEntry &entry = store().auditLog.back();
        QCOMPARE(entry.action, QStringLiteral("message_delete"));
        QCOMPARE(entry.actorId, std::optional<qint64>(m_service.userId("boris")));
        QCOMPARE(entry.targetName, std::optional<QString>(QStringLiteral("Григорий Орлов")));
        QCOMPARE(entry.details, (QJsonObject{{"channel", QStringLiteral("общий")},
                                             {"content", QStringLiteral("уберёт модератор")}}));

        // Nobody moderates a conversation.
        const Channel &dm = m_service.conversationOf("anna", "boris");
        // Searched from the back for boris's newest message. Anna's own would not do, because
        // authors may delete what they wrote.
        const auto borisMessage =
            std::find_if(dm.messages.rbegin(), dm.messages.rend(), [this](const Message &m) {
                return m.authorId == m_service.userId("boris");
            });
        // Anna may moderate in the club, but her rights there mean nothing in a conversation.
        QCOMPARE(
            call("anna", "DELETE", QStringLiteral("/api/messages/%1").arg(borisMessage->id)).status,
            403);
    }

    void reactions_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::newRow("unicode") << QStringLiteral("👍");
        // Unencoded, the "/" would start another path segment and the "?" would start the query,
        // and the server would see a different emoji.
        QTest::newRow("slash and question mark") << QStringLiteral("a/b?c");
        QTest::newRow("custom") << QStringLiteral(
            "<:orvell_party:0123456789abcdef0123456789abcdef>");
    }

    void reactions()
    {
        QFETCH(QString, emoji);
        auto annaEvents = m_service.socket(token("anna"));
        auto grishaEvents = m_service.socket(token("grisha"));
        QVERIFY(annaEvents && grishaEvents);
        const qint64 id = sendText("anna", "общий", "реагируйте");
        // arg() fills in the id before the encoded emoji is appended, as its "%" signs could be
        // taken for place markers. "a/b?c" becomes "a%2Fb%3Fc".
        const QString path = QStringLiteral("/api/messages/%1/reactions/").arg(id) +
                             QString::fromLatin1(QUrl::toPercentEncoding(emoji));
        const qint64 grisha = m_service.userId("grisha");
        // Reads the store afresh on each call, so each check sees the state after the request
        // before it.
        const auto reactionsOf = [this, id] { return store().message(id)->reactions; };

        QCOMPARE(call("grisha", "PUT", path).status, 204);
        QCOMPARE(call("grisha", "PUT", path).status, 204); // twice is once
        QCOMPARE(reactionsOf().size(), 1);
        QCOMPARE(reactionsOf()[0].emoji, emoji);
        QCOMPARE(reactionsOf()[0].userIds, QList<qint64>{grisha});
        // Compared as a whole object, so a field too many in the event fails the test as much as a
        // wrong one.
        const QJsonObject expected{{"type", "reaction_add"},
                                   {"channelId", channelId("общий")},
                                   {"messageId", id},
                                   {"userId", grisha},
                                   {"emoji", emoji}};
        for (EventSocket *events : {annaEvents.get(), grishaEvents.get()})
            QCOMPARE(events->waitFor("reaction_add"), expected);

        QCOMPARE(call("grisha", "DELETE", path).status, 204);
        QVERIFY(reactionsOf().isEmpty());
        QCOMPARE(QJsonValue(annaEvents->waitFor("reaction_remove"))["emoji"].toString(), emoji);
        // Removing a reaction that is not there succeeds as well, so a client may safely repeat
        // the request.
        QCOMPARE(call("grisha", "DELETE", path).status, 204);
        // Egor is not part of this conversation, so to him its messages do not exist.
        QCOMPARE(call("egor", "PUT",
                      QStringLiteral("/api/messages/%1/reactions/x")
                          .arg(m_service.conversationOf("anna", "boris").messages.front().id))
                     .status,
                 404);
    }

    void pins()
    {
        auto grishaEvents = m_service.socket(token("grisha"));
        QVERIFY(grishaEvents);
        const qint64 lobby = channelId("общий");
        const qint64 id = sendText("grisha", "общий", "закрепите меня");
        const QString path = QStringLiteral("/api/messages/%1/pin").arg(id);

        // Having written the message is not enough: pinning in a server channel needs a right that
        // grisha lacks.
        QCOMPARE(call("grisha", "PUT", path).status, 403);
        QCOMPARE(call("anna", "PUT", path).status, 204);
        QCOMPARE(QJsonValue(grishaEvents->waitFor("pins_update"))["channelId"].toInteger(), lobby);
        QVERIFY(
            QJsonValue(grishaEvents->waitFor("message_update"))["message"]["pinnedAt"].isString());
        QCOMPARE(store().auditLog.back().action, QStringLiteral("message_pin"));
        // The name logged is that of the message's author, not of the one who pinned it.
        QCOMPARE(store().auditLog.back().targetName,
                 std::optional<QString>(QStringLiteral("Григорий Орлов")));
        // Unlike the entry for a deletion this one holds no text, since the message is still
        // there.
        QCOMPARE(store().auditLog.back().details,
                 (QJsonObject{{"channel", QStringLiteral("общий")}}));

        const auto pins = call("grisha", "GET", QStringLiteral("/api/channels/%1/pins").arg(lobby));
        QCOMPARE(pins.status, 200);
        QCOMPARE(idsOf(pins.json).first(), id); // the latest pin first
        QVERIFY(idsOf(pins.json).size() >= 2);  // the demo has one too

        // Any member with the right may unpin. It need not be anna, who set the pin.
        QCOMPARE(call("boris", "DELETE", path).status, 204);
        QCOMPARE(QJsonValue(grishaEvents->waitFor("pins_update"))["channelId"].toInteger(), lobby);
        QCOMPARE(store().auditLog.back().action, QStringLiteral("message_unpin"));
        QVERIFY(
            !idsOf(call("grisha", "GET", QStringLiteral("/api/channels/%1/pins").arg(lobby)).json)
                 .contains(id));

        // In a conversation anyone may pin, and no audit log is written.
        const auto auditBefore = store().auditLog.size();
        const Channel &dm = m_service.conversationOf("anna", "boris");
        QCOMPARE(
            call("boris", "PUT", QStringLiteral("/api/messages/%1/pin").arg(dm.messages.front().id))
                .status,
            204);
        QCOMPARE(store().auditLog.size(), auditBefore);
        // The pin list follows the same rule as the messages: outsiders get 404.
        QCOMPARE(call("egor", "GET", QStringLiteral("/api/channels/%1/pins").arg(dm.id)).status,
                 404);
    }

    void readPositions()
    {
        const Channel &news = m_service.channel("новости");
        const qint64 first = news.messages.front().id;
        const qint64 last = news.messages.back().id;
        const QString path = QStringLiteral("/api/channels/%1/ack").arg(news.id);

        QCOMPARE(call("ilya", "POST", path, {{"messageId", last}}).status, 204);
        QCOMPARE(channelAs("ilya", "новости")["lastReadId"].toInteger(), last);
        // Never backwards, never past the newest message.
        QCOMPARE(call("ilya", "POST", path, {{"messageId", first}}).status, 204);
        QCOMPARE(channelAs("ilya", "новости")["lastReadId"].toInteger(), last);
        // A position past the end is accepted but stored as the newest message's id. Taken as
        // given, it would hide messages still to come.
        QCOMPARE(call("vera", "POST", path, {{"messageId", last + 1'000'000}}).status, 204);
        QCOMPARE(channelAs("vera", "новости")["lastReadId"].toInteger(), last);
        QCOMPARE(call("ilya", "POST", path, {{"messageId", "x"}}).status, 400);
        // The message id is real but the channel is closed to ilya, and the channel decides.
        QCOMPARE(call("ilya", "POST",
                      QStringLiteral("/api/channels/%1/ack")
                          .arg(m_service.conversationOf("anna", "boris").id),
                      {{"messageId", last}})
                     .status,
                 404);

        // The whole server at once.
        const qint64 club = m_service.guild(QStringLiteral("Орвелл Клуб")).id;
        QCOMPARE(call("grisha", "POST", QStringLiteral("/api/guilds/%1/ack").arg(club)).status,
                 204);
        const auto detail = call("grisha", "GET", QStringLiteral("/api/guilds/%1").arg(club));
        // One request clears both the unread mark and the mentions that earlier tests left for
        // grisha.
        QCOMPARE(detail.json["hasUnread"].toBool(), false);
        QCOMPARE(detail.json["mentionCount"].toInt(), 0);
        for (const QJsonValue &c : detail.json["channels"].toArray()) {
            // A channel without messages has null here and no position to compare, so it is passed
            // over.
            if (!c["lastMessageId"].isNull())
                QCOMPARE(c["lastReadId"].toInteger(), c["lastMessageId"].toInteger());
        }
        const qint64 games = m_service.guild(QStringLiteral("Игротека")).id;
        QCOMPARE(call("grisha", "POST", QStringLiteral("/api/guilds/%1/ack").arg(games)).status,
                 404);
    }

    void polls()
    {
        auto annaEvents = m_service.socket(token("anna"));
        QVERIFY(annaEvents);
        // The blanks around the question are trimmed and the blank option between the two places
        // is dropped, so "Парк" moves up to index 1.
        const auto created =
            send("anna", channelId("общий"),
                 {{"poll", QJsonObject{{"question", " Куда? "},
                                       {"options", QJsonArray{"Кино", "  ", "Парк"}},
                                       {"multi", false}}}});
        QCOMPARE(created.status, 200);
        QCOMPARE(created.json["poll"]["question"].toString(), QStringLiteral("Куда?"));
        const QJsonArray options = created.json["poll"]["options"].toArray();
        QCOMPARE(options.size(), 2); // blank options are dropped
        // The server hands out the option ids. A vote must use these and not the position in the
        // list.
        const qint64 kino = options[0]["id"].toInteger();
        const qint64 park = options[1]["id"].toInteger();
        const qint64 id = created.json["id"].toInteger();
        const QString vote = QStringLiteral("/api/messages/%1/poll").arg(id);
        const qint64 grisha = m_service.userId("grisha");
        // Takes the position of an option in the answer, not its id. An option that does not exist
        // gives an empty list.
        const auto votersOf = [](const DevClient::Response &r, int option) {
            QList<qint64> ids;
            for (const QJsonValue &v : r.json["poll"]["options"][option]["userIds"].toArray())
                ids << v.toInteger();
            return ids;
        };

        auto r = call("grisha", "PUT", vote, {{"optionIds", QJsonArray{kino}}});
        QCOMPARE(r.status, 200);
        QCOMPARE(votersOf(r, 0), QList<qint64>{grisha});
        QCOMPARE(QJsonValue(annaEvents->waitFor("message_update"))["message"]["id"].toInteger(),
                 id);
        // In a single-choice poll a new vote replaces the old one. The request always carries the
        // full choice, not a change to it.
        r = call("grisha", "PUT", vote, {{"optionIds", QJsonArray{park}}});
        QCOMPARE(votersOf(r, 0), QList<qint64>{});
        QCOMPARE(votersOf(r, 1), QList<qint64>{grisha});
        // For the same reason an empty list takes the vote back.
        r = call("grisha", "PUT", vote, {{"optionIds", QJsonArray{}}});
        QCOMPARE(votersOf(r, 1), QList<qint64>{});
        // Three bad votes: two options in a single-choice poll, an id the poll does not have, and
        // a value that is no list.
        QCOMPARE(call("grisha", "PUT", vote, {{"optionIds", QJsonArray{kino, park}}}).status, 400);
        QCOMPARE(call("grisha", "PUT", vote, {{"optionIds", QJsonArray{42}}}).status, 400);
        QCOMPARE(call("grisha", "PUT", vote, {{"optionIds", "x"}}).status, 400);

        // Grisha can vote but is neither the poll's author nor a moderator.
        QCOMPARE(call("grisha", "POST", vote + "/close").status, 403);
        r = call("anna", "POST", vote + "/close");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json["poll"]["closed"].toBool(), true);
        // The option is valid and worked before, so the refusal comes from the poll being closed.
        QCOMPARE(call("grisha", "PUT", vote, {{"optionIds", QJsonArray{kino}}}).status, 400);

        // Several choices in a multiple-choice poll; a moderator may close someone else's poll.
        const auto multi = send("grisha", channelId("общий"),
                                {{"poll", QJsonObject{{"question", "Что?"},
                                                      {"options", QJsonArray{"a", "b", "c"}},
                                                      {"multi", true}}}});
        const QJsonArray multiOptions = multi.json["poll"]["options"].toArray();
        const QString multiVote =
            QStringLiteral("/api/messages/%1/poll").arg(multi.json["id"].toInteger());
        // The first and the third option, so that the voters have to land at the right positions
        // and not simply on the first two.
        r = call("anna", "PUT", multiVote,
                 {{"optionIds", QJsonArray{multiOptions[0]["id"], multiOptions[2]["id"]}}});
        QCOMPARE(r.status, 200);
        QCOMPARE(votersOf(r, 0), QList<qint64>{m_service.userId("anna")});
        QCOMPARE(votersOf(r, 2), QList<qint64>{m_service.userId("anna")});
        QCOMPARE(call("boris", "POST", multiVote + "/close").status, 200);
        // This message has no poll. That gives 404 where a poll would accept an empty vote.
        QCOMPARE(call("anna", "PUT",
                      QStringLiteral("/api/messages/%1/poll")
                          .arg(m_service.channel("общий").messages.front().id),
                      {{"optionIds", QJsonArray{}}})
                     .status,
                 404);
    }

    void threads()
    {
        auto annaEvents = m_service.socket(token("anna"));
        QVERIFY(annaEvents);
        const Channel &lobby = m_service.channel("общий");
        const qint64 starter = sendText("grisha", "общий", "обсудим?");
        const QString path = QStringLiteral("/api/channels/%1/threads").arg(lobby.id);

        // The name is trimmed, as the check below shows. The thread hangs on grisha's message
        // through messageId.
        const auto created =
            call("grisha", "POST", path, {{"name", "  Обсуждение  "}, {"messageId", starter}});
        QCOMPARE(created.status, 200);
        const qint64 thread = created.json["id"].toInteger();
        QCOMPARE(created.json["kind"].toString(), QStringLiteral("thread"));
        QCOMPARE(created.json["name"].toString(), QStringLiteral("Обсуждение"));
        QCOMPARE(created.json["parentId"].toInteger(), lobby.id);
        QCOMPARE(created.json["starterMessageId"].toInteger(), starter);
        QCOMPARE(created.json["creatorId"].toInteger(), m_service.userId("grisha"));
        // The starter message stays in the parent channel and is not counted among the thread's
        // own.
        QCOMPARE(created.json["messageCount"].toInt(), 0);
        QCOMPARE(QJsonValue(annaEvents->waitFor("thread_create"))["thread"]["id"].toInteger(),
                 thread);
        // The starter message changes as well: it now carries its thread, so clients showing the
        // lobby receive an update for it.
        QCOMPARE(QJsonValue(annaEvents->waitFor("message_update"))["message"]["thread"]["id"]
                     .toInteger(),
                 thread);

        QCOMPARE(send("anna", thread, {{"content", "в ветке"}}).status, 200);
        // A thread is a channel of its own here: the event names the thread's id, not the lobby's.
        QCOMPARE(
            QJsonValue(annaEvents->waitFor("message_create"))["message"]["channelId"].toInteger(),
            thread);
        // Posting in a thread sends a second event with the new count and time of activity, so
        // that a list of threads can follow without loading messages.
        const QJsonObject updated =
            QJsonValue(annaEvents->waitFor("thread_update"))["thread"].toObject();
        QCOMPARE(updated["messageCount"].toInt(), 1);
        QVERIFY(updated["lastActivityAt"].isString());
        QCOMPARE(channelAs("grisha", "Обсуждение")["parentId"].toInteger(), lobby.id);

        // A message can start only one thread, whoever asks for the second.
        QCOMPARE(call("anna", "POST", path, {{"name", "снова"}, {"messageId", starter}}).status,
                 409);
        QCOMPARE(call("anna", "POST", path, {{"name", "   "}}).status, 400);
        // The message exists and anna can read it, but it is not in the channel named by the path.
        QCOMPARE(
            call("anna", "POST", path,
                 {{"name", "x"}, {"messageId", m_service.channel("новости").messages.front().id}})
                .status,
            404);
        // Threads cannot be nested, and the request after this one shows that conversations have
        // none.
        QCOMPARE(call("anna", "POST", QStringLiteral("/api/channels/%1/threads").arg(thread),
                      {{"name", "в ветке"}})
                     .status,
                 400);
        QCOMPARE(call("anna", "POST",
                      QStringLiteral("/api/channels/%1/threads")
                          .arg(m_service.conversationOf("anna", "boris").id),
                      {{"name", "x"}})
                     .status,
                 400);
        // Without a messageId the thread stands alone, and starterMessageId is null rather than
        // absent or 0.
        const auto plain = call("anna", "POST", path, {{"name", "Без сообщения"}});
        QCOMPARE(plain.status, 200);
        QVERIFY(plain.json["starterMessageId"].isNull());
    }

    void forwarding()
    {
        auto borisEvents = m_service.socket(token("boris"));
        QVERIFY(borisEvents);
        const qint64 source = sendText("grisha", "новости", "важная новость");
        const qint64 dm = m_service.conversationOf("anna", "boris").id;
        const QString path = QStringLiteral("/api/messages/%1/forward").arg(source);

        // The content sent along is the sender's own remark. It is trimmed and stays apart from
        // the quoted text.
        const auto r = call("anna", "POST", path, {{"channelId", dm}, {"content", " гляди "}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json["channelId"].toInteger(), dm);
        QCOMPARE(r.json["content"].toString(), QStringLiteral("гляди"));
        // The quote carries the text, author and channel name itself, so boris can read it without
        // opening the source.
        const QJsonObject forwarded = r.json["forwarded"].toObject();
        QCOMPARE(forwarded["messageId"].toInteger(), source);
        QCOMPARE(forwarded["channelId"].toInteger(), channelId("новости"));
        QCOMPARE(forwarded["channelName"].toString(), QStringLiteral("новости"));
        QCOMPARE(forwarded["content"].toString(), QStringLiteral("важная новость"));
        QCOMPARE(forwarded["author"]["username"].toString(), QStringLiteral("grisha"));
        // Waits for the event about this very message and not just for the next message_create.
        QVERIFY(!waitAbout(*borisEvents, "message_create", r.json["id"].toInteger()).isEmpty());

        // A bare forward passes on what it quoted.
        const qint64 bare = call("anna", "POST", path, {{"channelId", dm}}).json["id"].toInteger();
        const auto again =
            call("boris", "POST", QStringLiteral("/api/messages/%1/forward").arg(bare),
                 {{"channelId", channelId("общий")}});
        // The quote points to the first message, not to the forward in between, so repeated
        // forwarding does not stack quotes.
        QCOMPARE(again.json["forwarded"]["messageId"].toInteger(), source);

        // Grisha may read the source but is not in the target conversation. In the next check it
        // is the other way round: the target is open to egor and the source is not.
        QCOMPARE(call("grisha", "POST", path, {{"channelId", dm}}).status, 404);
        QCOMPARE(call("egor", "POST", QStringLiteral("/api/messages/%1/forward").arg(bare),
                      {{"channelId", channelId("общий")}})
                     .status,
                 404);
        QCOMPARE(call("anna", "POST", path, {{"channelId", channelId("Голосовая")}}).status, 400);
        // call() sends no body for {}, so the target is missing altogether.
        QCOMPARE(call("anna", "POST", path, {}).status, 400);
    }

    void search()
    {
        Guild &club = m_service.guild(QStringLiteral("Орвелл Клуб"));
        Channel &lobby = m_service.channel("общий");
        Channel &news = m_service.channel("новости");
        // Posted straight into the store, past the HTTP rules. Where i divides by 3 the message
        // goes to the news, so 10 land there and 20 in the lobby: the search must cover all
        // channels. The word is in capitals while the query is not, so case must not matter, in
        // Cyrillic either.
        for (int i = 0; i < 30; ++i) {
            Message m;
            m.authorId = m_service.userId(i % 2 ? "vera" : "ilya");
            m.content = QStringLiteral("Полосатая ЗЕБРА номер %1").arg(i);
            store().post(i % 3 ? lobby : news, std::move(m));
        }
        // The same word in another server, which must not raise the club's total of 30.
        Message elsewhere;
        elsewhere.authorId = m_service.userId("egor");
        elsewhere.content = QStringLiteral("зебра в таверне");
        store().post(m_service.channel("таверна"), std::move(elsewhere));

        // Built by concatenation: the encoded query holds "%" signs that arg() would take.
        const auto path = [](qint64 guild, const QString &text, int offset) {
            return QStringLiteral("/api/guilds/") + QString::number(guild) +
                   QStringLiteral("/search?q=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(text)) + QStringLiteral("&offset=") +
                   QString::number(offset);
        };
        const QString zebra = QStringLiteral("зебра");
        const auto first = call("grisha", "GET", path(club.id, zebra, 0));
        QCOMPARE(first.status, 200);
        // The total counts all matches, while a single answer holds at most 25 of them.
        QCOMPARE(first.json["total"].toInt(), 30);
        const QList<qint64> page = idsOf(first.json["messages"]);
        QCOMPARE(page.size(), 25);
        // Checked from the back: rising ids in reverse mean falling ids in the answer, the
        // opposite of a history page.
        QVERIFY(std::is_sorted(page.rbegin(), page.rend())); // newest first
        const QList<qint64> rest =
            idsOf(call("grisha", "GET", path(club.id, zebra, 25)).json["messages"]);
        QCOMPARE(rest.size(), 5);
        // The newest id of the second page is below the oldest of the first, so the pages do not
        // overlap.
        QVERIFY(rest.first() < page.last());
        // An offset equal to the total is a valid request with an empty page.
        QCOMPARE(idsOf(call("grisha", "GET", path(club.id, zebra, 30)).json["messages"]).size(), 0);
        // A blank query finds nothing. It must not match every message.
        QCOMPARE(call("grisha", "GET", path(club.id, " ", 0)).json["total"].toInt(), 0);
        const qint64 games = m_service.guild(QStringLiteral("Игротека")).id;
        QCOMPARE(call("grisha", "GET", path(games, zebra, 0)).status, 404);
        // Egor is a member and finds the one message posted there, and none of the club's 30.
        QCOMPARE(call("egor", "GET", path(games, zebra, 0)).json["total"].toInt(), 1);
    }

    void voiceTokens()
    {
        const QString path = QStringLiteral("/api/channels/%1/voice-token");
        const auto first = call("grisha", "POST", path.arg(channelId("Голосовая")));
        QCOMPARE(first.status, 200);
        QCOMPARE(first.json["url"].toString(), m_service.server.voiceUrl());
        QVERIFY(first.json["token"].toString().size() >= 16);
#ifndef ORVELL_DEVSERVER_ROOM_TOKENS
        // Without real room tokens the value is not checked for content, only for being new on
        // each request.
        const auto second = call("grisha", "POST", path.arg(channelId("Голосовая")));
        QVERIFY(second.json["token"].toString() != first.json["token"].toString());
#else
        // A room token for the channel's room that the service's own secret verifies, for six
        // hours; another secret refuses it.
        namespace lk = orvell::media::livekit;
        const QString token = first.json["token"].toString();
        // verify() takes a function that looks up the secret for a key. This one returns the same
        // secret whatever key it is asked for.
        const auto secretOf = [](QByteArray secret) {
            return [secret](const QString &) -> std::optional<QByteArray> { return secret; };
        };
        lk::TokenError error = lk::TokenError::None;
        const auto grants = lk::AccessToken::verify(token, secretOf(m_service.server.voiceSecret()),
                                                    QDateTime::currentDateTimeUtc(), &error);
        QVERIFY2(grants, qPrintable(lk::describe(error)));
        const qint64 grisha = m_service.userId("grisha");
        // The identity is the user's id written as text. The display name goes along separately,
        // so it may change or repeat without mixing up people.
        QCOMPARE(grants->identity, QString::number(grisha));
        QCOMPARE(grants->name, m_service.store().user(grisha)->displayName);
        QCOMPARE(grants->room, QStringLiteral("channel-%1").arg(channelId("Голосовая")));
        QVERIFY(grants->roomJoin && grants->canPublish && grants->canSubscribe);
        // Measured between the token's own two times, not from now. Six hours are 21600 seconds,
        // and two minutes either way are allowed: 21480 to 21720.
        const qint64 validFor = grants->notBefore.secsTo(grants->expiresAt);
        QVERIFY2(validFor >= 6 * 3600 - 120 && validFor <= 6 * 3600 + 120,
                 qPrintable(QString::number(validFor)));
        QVERIFY(!lk::AccessToken::verify(token, secretOf("another secret")));
        QVERIFY(m_service.server.voiceSecret().size() >= 16); // random unless configured
#endif

        // Conversations can hold calls too, without a voice channel.
        QCOMPARE(
            call("anna", "POST", path.arg(m_service.conversationOf("anna", "boris").id)).status,
            200);
        // Grisha can read this channel, but it is a text channel and has no room: 400, not 404.
        QCOMPARE(call("grisha", "POST", path.arg(channelId("общий"))).status, 400);
        QCOMPARE(call("grisha", "POST", path.arg(channelId("Пати"))).status, 404);
    }
};

// Runs without a GUI application. The sockets need only the core event loop, and QImage can be
// filled and saved without a window system.
QTEST_GUILESS_MAIN(TestDevServerMessages)
#include "tst_devserver_messages.moc"
