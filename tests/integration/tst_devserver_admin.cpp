/*
 * Drives the local service over HTTP and event sockets, and compares the answers with the store
 * behind them, the audit log and the events that clients receive. One server with the demo data
 * lives for the whole run. The refusal table works on that demo data, while the other tests
 * register people of their own and so stay apart. A test opens its sockets before the request
 * whose events it wants, then reads them by type through next or waitUntil. States such as being
 * in a voice channel or an expired invite are written straight into the store.
 */
#include "dev_client.h"
#include "dev_demo.h"
#include "dev_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <memory>

using namespace devserver;
using orvell::test::DevClient;
using orvell::test::EventSocket;

namespace {

// Shared by the seeded demo accounts and the registered ones, so both kinds can sign in with it.
const QString kPassword = QStringLiteral("test-pass");

// An account as the tests use it: the token authorises requests and the id is compared with
// answers and events. The helpers below fill it by position, so the order of the fields matters.
struct Person {
    QString token;
    qint64 id = 0;
    QString username;
};

// True if the "message" of an error answer holds at least one Cyrillic letter. Ё and ё lie outside
// the two ranges and are listed separately. A missing message reads as an empty string and gives
// false, so the check also demands that there is a message.
bool isRussian(const QJsonValue &body)
{
    return body[QLatin1String("message")].toString().contains(
        QRegularExpression(QStringLiteral("[А-Яа-яЁё]")));
}

// toArray() turns a missing or non-array value into an empty array, so the result is then an empty
// list.
QList<qint64> ids(const QJsonValue &array)
{
    QList<qint64> list;
    for (const QJsonValue &value : array.toArray())
        list.append(value.toInteger());
    return list;
}

// The next event of that type (read-only, so that nested keys can be looked up in place).
const QJsonObject next(EventSocket &socket, const QString &type)
{
    return socket.waitFor(type);
}

// The next event of that type that `accept` takes; earlier ones of the type are passed over.
template <typename Accept>
QJsonObject waitUntil(EventSocket &socket, const QString &type, Accept accept)
{
    for (;;) {
        const QJsonObject event = socket.waitFor(type);
        // An empty event means that waitFor gave up. Returning it ends the loop, which would
        // otherwise go on waiting, and lets the caller's comparisons fail on the missing fields.
        if (event.isEmpty() || accept(event))
            return event;
    }
}

} // namespace

// Servers, channels, social and administration routes of the local service, checked over real
// sockets: rights, answers, the audit trail and the events every concerned client receives.
class TestDevServerAdmin : public QObject {
    Q_OBJECT

    DevServer *m_server = nullptr;
    // Created in initTestCase once the server has started, since it needs the server's base URL.
    std::unique_ptr<DevClient> m_client;
    QHash<QString, qint64> m_demo; // names used in the refusal table -> ids
    // Counts over the whole run and over all prefixes, so a username built from it is not used
    // twice.
    int m_people = 0;

    Store &store() { return m_server->store(); }

    // Takes the person before the body, the reverse of the client's own order, so that requests
    // without a body can leave it out. The default is Undefined, which Qt keeps distinct from null
    // and from an empty object.
    DevClient::Response call(const QByteArray &method, const QString &path, const Person &who,
                             const QJsonValue &body = QJsonValue::Undefined)
    {
        return m_client->call(method, path, body, who.token);
    }

    // A fresh account, so that every test starts from its own people.
    Person newPerson(const QString &prefix = QStringLiteral("user"))
    {
        // The counter is shared by the prefixes: after "user1" and "user2" the next outsider is
        // "outsider3".
        const QString username = prefix + QString::number(++m_people);
        const auto r = m_client->call("POST", "/api/auth/register",
                                      QJsonObject{{"username", username}, {"password", kPassword}});
        return {r.json["token"].toString(), r.json["user"]["id"].toInteger(), username};
    }

    // Signs in to an account from the demo data. The looked-up user is dereferenced at once, so
    // the name must be one that seedDemo created.
    Person demoPerson(const QString &username)
    {
        return {m_client->signIn(username, kPassword), store().userByName(username)->id, username};
    }

    // The server is called "Тест", a name that later checks expect as "oldName" and in the invite
    // preview. The default "friends" template also matters: tests look up its channels by name and
    // count on its two categories.
    qint64 newGuild(const Person &owner, const QString &templateKey = QStringLiteral("friends"))
    {
        const auto r = call("POST", "/api/guilds", owner,
                            QJsonObject{{"name", "Тест"}, {"template", templateKey}});
        return r.json["id"].toInteger();
    }

    // Reads the invite code from the store at each call, so it keeps working after a test has
    // replaced the invite. Any answer other than 200 gives false, whatever the reason; a test that
    // cares which refusal it was has to make the request itself.
    bool join(const Person &who, qint64 guildId, const QJsonArray &roleIds = {})
    {
        const QString code = store().guild(guildId)->inviteCode;
        return call("POST", "/api/invites/" + code, who, QJsonObject{{"roleIds", roleIds}})
                   .status == 200;
    }

    // Gives null when the socket does not open, so callers verify the pointer before they use it.
    // The socket belongs to the test and closes when the test ends.
    std::unique_ptr<EventSocket> socketOf(const Person &who)
    {
        auto socket = std::make_unique<EventSocket>();
        if (!socket->open(m_client->socketUrl(who.token)))
            return nullptr;
        return socket;
    }

    // Returns the first match in the server's own channel order, or 0 when there is none.
    // Searching one server matters because names such as "общий" repeat from server to server.
    qint64 channelNamed(qint64 guildId, const QString &name)
    {
        for (qint64 id : store().guild(guildId)->channelIds) {
            if (store().channels.at(id).name == name)
                return id;
        }
        return 0;
    }

    // The log is shared by all servers and grows at the end, so walking it backwards finds the
    // newest entry of this one; null means that it has none. The pointer leads into the log
    // itself, so use it before the next request adds to it.
    const AuditEntry *lastAudit(qint64 guildId)
    {
        for (auto it = store().auditLog.rbegin(); it != store().auditLog.rend(); ++it) {
            if (it->guildId == guildId)
                return &*it;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        m_server = new DevServer(this);
        // The data goes in before the server starts, so the first request already finds it. The
        // client comes last because it is built from the address of the running server.
        seedDemo(m_server->store(), kPassword);
        QVERIFY(m_server->start() != 0);
        m_client = std::make_unique<DevClient>(m_server->baseUrl());

        for (auto &[id, guild] : store().guilds) {
            // The other demo servers are passed over, so "lobby" is this server's "общий" even if
            // another server has a channel of that name.
            if (guild.name != QStringLiteral("Орвелл Клуб"))
                continue;
            m_demo["club"] = id;
            // first() needs a non-empty list, so the demo server must keep at least one category,
            // emoji, sticker and sound.
            m_demo["category"] = guild.categories.first().id;
            m_demo["emoji"] = guild.emojis.first().id;
            m_demo["sticker"] = guild.stickers.first().id;
            m_demo["sound"] = guild.sounds.first().id;
            for (const Role &role : guild.roles) {
                if (role.name == QStringLiteral("Участник"))
                    m_demo["role"] = role.id;
            }
            for (qint64 channelId : guild.channelIds) {
                const Channel &channel = store().channels.at(channelId);
                if (channel.kind == QLatin1String("thread"))
                    m_demo["thread"] = channelId;
                if (channel.name == QStringLiteral("общий"))
                    m_demo["lobby"] = channelId;
            }
        }
        // Group conversations belong to no server, so they are looked up among all channels.
        for (auto &[id, channel] : store().channels) {
            if (channel.kind == QLatin1String("group"))
                m_demo["group"] = id;
        }
        m_demo["dasha"] = store().userByName("dasha")->id;
        // The ten names are club, category, emoji, sticker, sound, role, thread, lobby, group and
        // dasha. If the demo data loses one of them, the run stops here, instead of sending
        // requests with an unreplaced "{name}" in the path.
        QCOMPARE(m_demo.size(), 10);
    }

    // Grisha belongs to the club without any right; an outsider does not belong at all.
    void refusals_data()
    {
        // A name in braces stands for an id from m_demo, which refusals() puts in. Rows with
        // memberRefused set are tried twice, by a plain member who must get 403 and by an outsider
        // who must get 404; the other rows are tried by the outsider alone.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("memberRefused");

        const QJsonObject named{{"name", "новое"}};
        // memberRefused defaults to true, so just the rows open to plain members have to pass
        // false.
        const auto row = [](const char *tag, const char *method, const char *path,
                            const QJsonObject &body, bool memberRefused = true) {
            QTest::newRow(tag) << QByteArray(method) << QString::fromLatin1(path) << body
                               << memberRefused;
        };
        row("rename server", "PATCH", "/api/guilds/{club}", named);
        row("delete server", "DELETE", "/api/guilds/{club}", {});
        row("new invite", "POST", "/api/guilds/{club}/invite",
            {{"expiresInHours", 0}, {"maxUses", 0}});
        row("create channel", "POST", "/api/guilds/{club}/channels",
            {{"name", "x"}, {"kind", "text"}});
        row("rename channel", "PATCH", "/api/channels/{lobby}", named);
        row("slow mode", "PATCH", "/api/channels/{lobby}", {{"slowmodeSeconds", 30}});
        row("delete channel", "DELETE", "/api/channels/{lobby}", {});
        row("rename thread of another", "PATCH", "/api/channels/{thread}", named);
        row("delete thread of another", "DELETE", "/api/channels/{thread}", {});
        row("create category", "POST", "/api/guilds/{club}/categories", named);
        row("rename category", "PATCH", "/api/categories/{category}", named);
        row("delete category", "DELETE", "/api/categories/{category}", {});
        row("layout", "PUT", "/api/guilds/{club}/layout", {{"categories", QJsonArray{}}});
        row("create role", "POST", "/api/guilds/{club}/roles", named);
        row("edit role", "PATCH", "/api/roles/{role}", named);
        row("delete role", "DELETE", "/api/roles/{role}", {});
        row("give role", "PUT", "/api/roles/{role}/members/{dasha}", {});
        row("take role", "DELETE", "/api/roles/{role}/members/{dasha}", {});
        row("kick", "POST", "/api/guilds/{club}/members/{dasha}/kick", {});
        row("ban", "PUT", "/api/guilds/{club}/bans/{dasha}", {{"reason", ""}});
        row("unban", "DELETE", "/api/guilds/{club}/bans/{dasha}", {});
        row("list bans", "GET", "/api/guilds/{club}/bans", {});
        // The body has no file, yet 403 and 404 are expected here as well: rights are settled
        // before the input is judged, or the answer would be about the missing file.
        row("add emoji", "POST", "/api/guilds/{club}/emojis", {{"name", "abc"}});
        row("rename emoji", "PATCH", "/api/emojis/{emoji}", {{"name", "abc"}});
        row("delete emoji", "DELETE", "/api/emojis/{emoji}", {});
        row("add sticker", "POST", "/api/guilds/{club}/stickers", named);
        row("delete sticker", "DELETE", "/api/stickers/{sticker}", {});
        row("add sound", "POST", "/api/guilds/{club}/sounds", named);
        row("delete sound", "DELETE", "/api/sounds/{sound}", {});
        row("audit log", "GET", "/api/guilds/{club}/audit", {});
        // Open to every member; only outsiders are turned away.
        row("leave", "POST", "/api/guilds/{club}/leave", {}, false);
        row("server settings", "PUT", "/api/guilds/{club}/settings", {{"muted", true}}, false);
        row("channel settings", "PUT", "/api/channels/{lobby}/settings", {{"muted", true}}, false);
        row("play sound", "POST", "/api/sounds/{sound}/play", {}, false);
        row("rename group", "PATCH", "/api/dms/{group}", named, false);
        row("add to group", "PUT", "/api/dms/{group}/members/{dasha}", {}, false);
        row("leave group", "DELETE", "/api/dms/{group}/members/me", {}, false);
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(bool, memberRefused);
        for (auto it = m_demo.cbegin(); it != m_demo.cend(); ++it)
            path.replace('{' + it.key() + '}', QString::number(it.value()));
        // A row with an empty object sends Undefined, that is, no body value, instead of "{}".
        const QJsonValue payload = body.isEmpty() ? QJsonValue::Undefined : QJsonValue(body);
        // Taken over the whole log, not one server's part, so an entry written under the wrong
        // server would be noticed too.
        const size_t auditBefore = store().auditLog.size();

        // This function runs once per row; static keeps the same two people for all rows instead
        // of signing in and registering again each time. That works because a refused request
        // changes neither of them.
        static const Person grisha = demoPerson("grisha");
        static const Person outsider = newPerson("outsider");
        if (memberRefused) {
            const auto r = call(method, path, grisha, payload);
            QCOMPARE(r.status, 403);
            QVERIFY2(isRussian(r.json), r.body.constData());
        }
        const auto r = call(method, path, outsider, payload);
        // 404 and not 403: to someone outside, the server or conversation looks the same as one
        // that does not exist.
        QCOMPARE(r.status, 404);
        QVERIFY2(isRussian(r.json), r.body.constData());
        QCOMPARE(store().auditLog.size(), auditBefore);
    }

    void templatesBuildChannels_data()
    {
        QTest::addColumn<QString>("templateKey");
        QTest::addColumn<int>("text");
        QTest::addColumn<int>("voice");
        // This is also the template behind newGuild: its text channels are "общий" and "мемы", its
        // voice channel is "Болталка". Changing it affects the invite, thread and soundboard tests
        // as well.
        QTest::newRow("friends") << "friends" << 2 << 1;
        QTest::newRow("gaming") << "gaming" << 5 << 3;
        QTest::newRow("study") << "study" << 3 << 1;
    }

    void templatesBuildChannels()
    {
        QFETCH(QString, templateKey);
        QFETCH(int, text);
        QFETCH(int, voice);
        const Person owner = newPerson();
        // Opened before the request, so that guild_create has a socket to arrive on.
        auto socket = socketOf(owner);
        QVERIFY(socket);

        const auto r = call("POST", "/api/guilds", owner,
                            QJsonObject{{"name", "  Мой сервер "}, {"template", templateKey}});
        QCOMPARE(r.status, 200);
        // The name was sent with spaces at both ends and must come back trimmed.
        QCOMPARE(r.json["name"].toString(), QStringLiteral("Мой сервер"));
        QCOMPARE(r.json["ownerId"].toInteger(), owner.id);
        // The owner holds every right without having been given a role.
        QCOMPARE(r.json["permissions"].toInteger(), kAllPermissions);
        QVERIFY(!r.json["inviteCode"].toString().isEmpty());
        QSet<qint64> categories;
        for (const QJsonValue &c : r.json["categories"].toArray())
            categories << c["id"].toInteger();
        QHash<QString, int> kinds;
        // Each channel of a template must sit in one of the categories from the same answer. A
        // null categoryId would read as 0, which is not among them, and fail here.
        for (const QJsonValue &c : r.json["channels"].toArray()) {
            kinds[c["kind"].toString()] += 1;
            QVERIFY(categories.contains(c["categoryId"].toInteger()));
        }
        QCOMPARE(kinds.value("text"), text);
        QCOMPARE(kinds.value("voice"), voice);

        const QJsonObject created = next(*socket, "guild_create");
        QCOMPARE(created["guild"]["id"].toInteger(), r.json["id"].toInteger());
        // The event carries the whole server, so a client needs no second request. The sum also
        // rules out channels of a third kind: for "friends" it is 2 + 1 = 3.
        QCOMPARE(created["guild"]["channels"].toArray().size(), text + voice);
    }

    void createGuildRefusesBadInput_data()
    {
        QTest::addColumn<QJsonObject>("body");
        // Spaces alone count as no name, which follows from trimming before the check.
        QTest::newRow("blank name") << QJsonObject{{"name", "   "}, {"template", "friends"}};
        QTest::newRow("no name") << QJsonObject{{"template", "friends"}};
        QTest::newRow("unknown template") << QJsonObject{{"name", "x"}, {"template", "castle"}};
    }

    void createGuildRefusesBadInput()
    {
        QFETCH(QJsonObject, body);
        const Person owner = newPerson();
        const auto r = call("POST", "/api/guilds", owner, body);
        QCOMPARE(r.status, 400);
        QVERIFY(isRussian(r.json));
        // A refusal must not leave a half-made server behind; the account is new, so its list has
        // to be empty.
        QVERIFY(call("GET", "/api/guilds", owner).json.toArray().isEmpty());
    }

    void serverEditsReachMembers()
    {
        const Person owner = newPerson();
        const Person member = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(member, guildId));
        auto ownerSocket = socketOf(owner);
        auto memberSocket = socketOf(member);
        QVERIFY(ownerSocket && memberSocket);
        const QString path = QStringLiteral("/api/guilds/%1").arg(guildId);
        // Puts a file straight into the store and gets its id, which spares the test an upload
        // request.
        const QString icon = store().storeFile("png", "icon.png", "image/png");

        QCOMPARE(
            call("PATCH", path, owner, QJsonObject{{"name", "Новое имя"}, {"iconId", icon}}).status,
            200);
        for (EventSocket *socket : {ownerSocket.get(), memberSocket.get()}) {
            // The request changed two fields, and one event must already show both of them.
            const QJsonObject update = next(*socket, "guild_update");
            QCOMPARE(update["guild"]["name"].toString(), QStringLiteral("Новое имя"));
            QCOMPARE(update["guild"]["iconId"].toString(), icon);
        }
        // One entry per aspect, so each reads as its own sentence.
        const auto audit = call("GET", path + "/audit?action=guild_", owner).json.toArray();
        // "guild_" filters by the beginning of the action. The list is newest first, so the icon
        // entry, written after the rename, is at index 0.
        QCOMPARE(audit.size(), 2);
        QCOMPARE(audit[0]["details"].toObject(), (QJsonObject{{"icon", true}}));
        QCOMPARE(audit[1]["details"].toObject(),
                 (QJsonObject{{"oldName", "Тест"}, {"name", "Новое имя"}}));

        // An explicit null removes the icon. A field left out stays as it is, as the rename below
        // shows for other settings.
        QCOMPARE(call("PATCH", path, owner, QJsonObject{{"iconId", QJsonValue::Null}}).status, 200);
        // The cleared icon has to show up twice: as null in the event and as an empty optional in
        // the store.
        QVERIFY(next(*ownerSocket, "guild_update")["guild"]["iconId"].isNull());
        QVERIFY(!store().guild(guildId)->iconId);
        QCOMPARE(call("PATCH", path, owner, QJsonObject{{"iconId", "../../etc/passwd"}}).status,
                 400);
        // The id must belong to a stored file: a made-up string of 32 letters is refused just like
        // the path above.
        QCOMPARE(call("PATCH", path, owner, QJsonObject{{"iconId", QString(32, 'a')}}).status, 400);

        // Per-user settings go to that user alone.
        QCOMPARE(call("PUT", path + "/settings", member, QJsonObject{{"notify", "all"}}).status,
                 200);
        const QJsonObject settings = next(*memberSocket, "guild_settings");
        QCOMPARE(settings["settings"]["notify"].toString(), QStringLiteral("all"));
        // The request named "notify" alone; "muted" keeps its default and is still part of the
        // event, which carries the full settings.
        QCOMPARE(settings["settings"]["muted"].toBool(), false);
        QCOMPARE(call("GET", path, member).json["settings"]["notify"].toString(),
                 QStringLiteral("all"));
        // The owner still reads the default "mentions", so the member's choice has not changed the
        // setting for the server as a whole.
        QCOMPARE(call("GET", path, owner).json["settings"]["notify"].toString(),
                 QStringLiteral("mentions"));
        // A value outside the known set is an error and is not stored as it stands.
        QCOMPARE(call("PUT", path + "/settings", member, QJsonObject{{"notify", "loud"}}).status,
                 400);

        // Leaving: the owner may not; a member hears "left", the others see the member go.
        QCOMPARE(call("POST", path + "/leave", owner).status, 400);
        // The order matters: the owner's refusal comes first, while the member is still there, and
        // the member's own departure then leaves the server with its owner.
        QCOMPARE(call("POST", path + "/leave", member).status, 204);
        const QJsonObject gone = next(*memberSocket, "guild_delete");
        QCOMPARE(gone["reason"].toString(), QStringLiteral("left"));
        QCOMPARE(next(*ownerSocket, "member_leave")["userId"].toInteger(), member.id);

        // Deleting: owner only; every member is told.
        QVERIFY(join(member, guildId));
        // A member without rights gets 403 here, where an outsider would get 404, because a member
        // may know that the server exists.
        QCOMPARE(call("DELETE", path, member).status, 403);
        QCOMPARE(call("DELETE", path, owner).status, 204);
        QCOMPARE(next(*memberSocket, "guild_delete")["reason"].toString(),
                 QStringLiteral("deleted"));
        QCOMPARE(next(*ownerSocket, "guild_delete")["guildId"].toInteger(), guildId);
        // Gone from the store as well as from the members' lists, so the former owner now gets 404
        // like anyone else.
        QVERIFY(!store().guild(guildId));
        QCOMPARE(call("GET", path, owner).status, 404);
    }

    void channelEventsReachMembers()
    {
        const Person owner = newPerson();
        const Person member = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(member, guildId));
        auto ownerSocket = socketOf(owner);
        auto memberSocket = socketOf(member);
        QVERIFY(ownerSocket && memberSocket);
        // Most steps below must reach the owner, who made the change, and the plain member alike,
        // so they are checked in one loop.
        const QList<EventSocket *> both{ownerSocket.get(), memberSocket.get()};
        const qint64 categoryId = store().guild(guildId)->categories.first().id;

        auto r =
            call("POST", QStringLiteral("/api/guilds/%1/channels").arg(guildId), owner,
                 QJsonObject{{"name", "новости"}, {"kind", "voice"}, {"categoryId", categoryId}});
        QCOMPARE(r.status, 200);
        const qint64 channelId = r.json["id"].toInteger();
        for (EventSocket *socket : both) {
            const QJsonObject created = next(*socket, "channel_create");
            QCOMPARE(created["channel"]["id"].toInteger(), channelId);
            QCOMPARE(created["channel"]["kind"].toString(), QStringLiteral("voice"));
            QCOMPARE(created["channel"]["categoryId"].toInteger(), categoryId);
        }
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("channel_create"));
        // The details hold just the kind. The channel's name is not repeated there; the audit
        // route gives it as "targetName".
        QCOMPARE(lastAudit(guildId)->details, (QJsonObject{{"kind", "voice"}}));

        const QString path = QStringLiteral("/api/channels/%1").arg(channelId);
        QCOMPARE(call("PATCH", path, owner, QJsonObject{{"name", "объявления"}}).status, 200);
        for (EventSocket *socket : both)
            QCOMPARE(next(*socket, "channel_update")["channel"]["name"].toString(),
                     QStringLiteral("объявления"));
        // A channel's rename records the old name alone, unlike a server's rename, which records
        // both names.
        QCOMPARE(lastAudit(guildId)->details, (QJsonObject{{"oldName", "новости"}}));
        QCOMPARE(call("PATCH", path, owner, QJsonObject{{"slowmodeSeconds", 300}}).status, 200);
        // Just the member's copy is read. The owner's stays unread, which does no harm, since the
        // later reads from that socket ask for other event types.
        QCOMPARE(next(*memberSocket, "channel_update")["channel"]["slowmodeSeconds"].toInt(), 300);
        QCOMPARE(lastAudit(guildId)->details, (QJsonObject{{"slowmode", 300}}));
        // Both bad edits must be refused without touching the channel: a negative wait, and a name
        // that is blank once trimmed.
        QCOMPARE(call("PATCH", path, owner, QJsonObject{{"slowmodeSeconds", -1}}).status, 400);
        QCOMPARE(call("PATCH", path, owner, QJsonObject{{"name", " "}}).status, 400);

        // Layout: the channel leaves its category; categories are reordered.
        QList<qint64> order;
        // Prepending reverses the order: categories A, B become B, A. So order[0] is the category
        // that used to be last, and order[1] the one that was first.
        for (const Category &category : store().guild(guildId)->categories)
            order.prepend(category.id);
        // The body gives the categories in their new order, plus the channels to move with their
        // new category and position. A null categoryId takes the channel out of its category.
        r = call("PUT", QStringLiteral("/api/guilds/%1/layout").arg(guildId), owner,
                 QJsonObject{{"categories", QJsonArray{order[0], order[1]}},
                             {"channels", QJsonArray{QJsonObject{{"id", channelId},
                                                                 {"categoryId", QJsonValue::Null},
                                                                 {"position", 3}}}}});
        QCOMPARE(r.status, 204);
        for (EventSocket *socket : both) {
            const QJsonObject layout = next(*socket, "guild_layout");
            QCOMPARE(layout["guildId"].toInteger(), guildId);
            QCOMPARE(layout["categories"][0]["id"].toInteger(), order[0]);
            // Positions follow the order of the list that was sent, counted from 0.
            QCOMPARE(layout["categories"][0]["position"].toInt(), 0);
            // Without this flag the loop would also pass if the layout did not list the channel at
            // all.
            bool seen = false;
            for (const QJsonValue &c : layout["channels"].toArray()) {
                if (c["id"].toInteger() == channelId) {
                    seen = true;
                    QVERIFY(c["categoryId"].isNull());
                    QCOMPARE(c["position"].toInt(), 3);
                }
            }
            QVERIFY(seen);
        }
        // A layout naming a foreign channel changes nothing.
        r = call("PUT", QStringLiteral("/api/guilds/%1/layout").arg(guildId), owner,
                 QJsonObject{{"categories", QJsonArray{order[1], order[0]}},
                             {"channels", QJsonArray{QJsonObject{{"id", m_demo["lobby"]},
                                                                 {"categoryId", QJsonValue::Null},
                                                                 {"position", 0}}}}});
        QCOMPARE(r.status, 400);
        // The categories part of that request was valid by itself, so the unchanged first category
        // shows that nothing is applied when another part is refused.
        QCOMPARE(store().guild(guildId)->categories.first().id, order[0]);

        // Deleting a category leaves its channels without one.
        const qint64 doomed = order[1];
        QCOMPARE(call("DELETE", QStringLiteral("/api/categories/%1").arg(doomed), owner).status,
                 204);
        // The refused layout sent no event, so this one comes from the deletion. Of the template's
        // two categories one is left.
        const QJsonObject layout = next(*memberSocket, "guild_layout");
        QCOMPARE(layout["categories"].toArray().size(), 1);
        // A channel without a category has null here, which reads as 0 and so differs from the
        // deleted id.
        for (const QJsonValue &c : layout["channels"].toArray())
            QVERIFY(c["categoryId"].toInteger() != doomed);
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("category_delete"));

        // Deleting the channel takes its voice states with it.
        store().voiceStates[member.id] = VoiceState{member.id, guildId, channelId, false, false};
        // The refused attempt comes first, while the channel still exists; afterwards a 403 could
        // not be told from a missing channel.
        QCOMPARE(call("DELETE", path, member).status, 403);
        QCOMPARE(call("DELETE", path, owner).status, 204);
        for (EventSocket *socket : both) {
            const QJsonObject deleted = next(*socket, "channel_delete");
            QCOMPARE(deleted["guildId"].toInteger(), guildId);
            QCOMPARE(deleted["channelId"].toInteger(), channelId);
        }
        // The voice state written above must go with the channel, or the member would count as
        // present in a channel that no longer exists.
        QVERIFY(!store().voiceStates.count(member.id));
        QVERIFY(!store().channel(channelId));
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("channel_delete"));
    }

    void threadsAreEditedByCreatorOrModerators()
    {
        const Person owner = newPerson();
        const Person starter = newPerson();
        const Person other = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(starter, guildId));
        QVERIFY(join(other, guildId));
        const qint64 parentId = channelNamed(guildId, QStringLiteral("общий"));
        // A reference into the store, not a copy, so the thread's id appended through it below
        // really joins the server.
        Guild &guild = *store().guild(guildId);
        // The thread is written into the store by hand, which lets the test name its creator
        // freely.
        Channel thread;
        thread.id = store().ids.next();
        thread.guildId = guildId;
        thread.name = QStringLiteral("ветка");
        thread.kind = QStringLiteral("thread");
        thread.parentId = parentId;
        thread.creatorId = starter.id;
        // A thread has to be entered in two places: its id in the server's list and the channel
        // itself in the map. channelNamed looks up each listed id with at(), which throws if the
        // map lacks it.
        guild.channelIds.append(thread.id);
        store().channels[thread.id] = thread;
        auto otherSocket = socketOf(other);
        QVERIFY(otherSocket);
        const QString path = QStringLiteral("/api/channels/%1").arg(thread.id);

        // This person is a member without a role, who neither started the thread nor holds any
        // right over it.
        QCOMPARE(call("PATCH", path, other, QJsonObject{{"name", "чужая"}}).status, 403);
        const auto r = call("PATCH", path, starter, QJsonObject{{"name", "итоги"}});
        // The starter has no role either, so having created the thread is enough to rename it.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json["kind"].toString(), QStringLiteral("thread"));
        QCOMPARE(r.json["name"].toString(), QStringLiteral("итоги"));
        // The answer still names the parent, so a rename leaves the thread where it was.
        QCOMPARE(r.json["parentId"].toInteger(), parentId);
        QCOMPARE(next(*otherSocket, "thread_update")["thread"]["name"].toString(),
                 QStringLiteral("итоги"));

        // Deleting the parent channel takes the thread along.
        QCOMPARE(call("DELETE", QStringLiteral("/api/channels/%1").arg(parentId), owner).status,
                 204);
        // The thread gets an event of its own besides the parent's channel_delete, so a client
        // need not work out which threads belonged to the channel.
        const QJsonObject deleted = next(*otherSocket, "thread_delete");
        QCOMPARE(deleted["threadId"].toInteger(), thread.id);
        QCOMPARE(next(*otherSocket, "channel_delete")["channelId"].toInteger(), parentId);
        QVERIFY(!store().channel(thread.id));
    }

    void rolesAndMemberRoles()
    {
        const Person owner = newPerson();
        const Person member = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(member, guildId));
        auto ownerSocket = socketOf(owner);
        auto memberSocket = socketOf(member);
        QVERIFY(ownerSocket && memberSocket);

        auto r = call("POST", QStringLiteral("/api/guilds/%1/roles").arg(guildId), owner,
                      QJsonObject{{"name", "Модератор"}, {"color", 3447003}, {"permissions", 8}});
        QCOMPARE(r.status, 200);
        const qint64 roleId = r.json["id"].toInteger();
        QCOMPARE(r.json["color"].toInt(), 3447003);
        for (EventSocket *socket : {ownerSocket.get(), memberSocket.get()}) {
            const QJsonObject roles = next(*socket, "roles_update");
            QCOMPARE(roles["guildId"].toInteger(), guildId);
            // The event carries the full list of roles; a size of 1 also shows that a server from
            // this template starts without any.
            QCOMPARE(roles["roles"].toArray().size(), 1);
        }

        const QString memberPath =
            QStringLiteral("/api/roles/%1/members/%2").arg(roleId).arg(member.id);
        QCOMPARE(call("PUT", memberPath, owner).status, 204);
        for (EventSocket *socket : {ownerSocket.get(), memberSocket.get()}) {
            const QJsonObject roles = next(*socket, "member_roles");
            QCOMPARE(roles["userId"].toInteger(), member.id);
            // The event gives the member's complete role list after the change, not just the role
            // that was added.
            QCOMPARE(ids(roles["roleIds"]), QList<qint64>{roleId});
        }
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("member_role_add"));
        QCOMPARE(lastAudit(guildId)->details, (QJsonObject{{"role", "Модератор"}}));
        // The member had no rights before, so the 8 comes from the new role alone.
        QCOMPARE(call("GET", QStringLiteral("/api/guilds/%1").arg(guildId), member)
                     .json["permissions"]
                     .toInteger(),
                 8);

        r = call("PATCH", QStringLiteral("/api/roles/%1").arg(roleId), owner,
                 QJsonObject{{"name", "Страж"}, {"hoist", true}});
        QCOMPARE(r.status, 200);
        QCOMPARE(next(*memberSocket, "roles_update")["roles"][0]["name"].toString(),
                 QStringLiteral("Страж"));
        // "hoist" was changed in the same request, but the details mention the former name alone.
        QCOMPARE(lastAudit(guildId)->details, (QJsonObject{{"oldName", "Модератор"}}));
        // A role with rights cannot be offered for self-choice.
        QCOMPARE(call("PATCH", QStringLiteral("/api/roles/%1").arg(roleId), owner,
                      QJsonObject{{"selfAssignable", true}})
                     .status,
                 400);

        QCOMPARE(call("DELETE", QStringLiteral("/api/roles/%1").arg(roleId), owner).status, 204);
        // The role was the only one, so the list that goes out is empty.
        QVERIFY(next(*memberSocket, "roles_update")["roles"].toArray().isEmpty());
        // Deleting a role also takes it from the people who hold it, and their new list is sent as
        // a separate member_roles event after the role list itself has changed.
        QVERIFY(ids(next(*memberSocket, "member_roles")["roleIds"]).isEmpty());
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("role_delete"));
    }

    // A role manager works below their own highest role and hands out only rights they hold.
    void roleReach_data()
    {
        // Each row is one request by the manager, whose role stands at position 5 with rights 64 |
        // 8 = 72. Position 2 is below that, while 5 is their own rank and refused. Right 8 is
        // contained in 72 and may be handed out; 1 and 256 are not.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("create below") << QByteArray("POST") << "/api/guilds/{guild}/roles"
                                      << QJsonObject{{"position", 2}, {"permissions", 8}} << 200;
        QTest::newRow("create at own rank") << QByteArray("POST") << "/api/guilds/{guild}/roles"
                                            << QJsonObject{{"position", 5}} << 403;
        QTest::newRow("create with rights not held")
            << QByteArray("POST") << "/api/guilds/{guild}/roles"
            << QJsonObject{{"position", 1}, {"permissions", 1}} << 403;
        QTest::newRow("edit own role")
            << QByteArray("PATCH") << "/api/roles/{manager}" << QJsonObject{{"name", "x"}} << 403;
        QTest::newRow("raise a lower role to own rank")
            << QByteArray("PATCH") << "/api/roles/{low}" << QJsonObject{{"position", 5}} << 403;
        QTest::newRow("give a lower role a right not held")
            << QByteArray("PATCH") << "/api/roles/{low}" << QJsonObject{{"permissions", 256}}
            << 403;
        QTest::newRow("rename a lower role")
            << QByteArray("PATCH") << "/api/roles/{low}" << QJsonObject{{"name", "Новички"}} << 200;
        // The role is below the manager, 2 against 5, so rank would allow it. It carries right 1,
        // though, which the manager lacks and would gain by taking it.
        QTest::newRow("take a lower powerful role")
            << QByteArray("PUT") << "/api/roles/{strong}/members/{self}" << QJsonObject{} << 403;
        // The counterpart to the row above: this role brings no rights, so a manager may take it.
        QTest::newRow("take a lower plain role")
            << QByteArray("PUT") << "/api/roles/{low}/members/{self}" << QJsonObject{} << 204;
        QTest::newRow("delete own role")
            << QByteArray("DELETE") << "/api/roles/{manager}" << QJsonObject{} << 403;
    }

    void roleReach()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const Person owner = newPerson();
        const Person manager = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(manager, guildId));
        // Roles are made by the owner, who is not bound by rank, and so can set up one equal to
        // what the manager is later refused.
        const auto makeRole = [&](const QJsonObject &fields) {
            return call("POST", QStringLiteral("/api/guilds/%1/roles").arg(guildId), owner, fields)
                .json["id"]
                .toInteger();
        };
        const qint64 managerRole = makeRole({{"position", 5}, {"permissions", 64 | 8}});
        const qint64 low = makeRole({{"position", 1}});
        const qint64 strong = makeRole({{"position", 2}, {"permissions", 1}});
        // Until this succeeds the manager has no rights at all, and the rows expecting 200 or 204
        // would fail for the wrong reason.
        QCOMPARE(call("PUT",
                      QStringLiteral("/api/roles/%1/members/%2").arg(managerRole).arg(manager.id),
                      owner)
                     .status,
                 204);
        // The ids exist only now: people, server and roles are made afresh for each row, so an
        // accepted change in one row cannot affect the next.
        path.replace("{guild}", QString::number(guildId))
            .replace("{manager}", QString::number(managerRole))
            .replace("{low}", QString::number(low))
            .replace("{strong}", QString::number(strong))
            .replace("{self}", QString::number(manager.id));

        const auto r = call(method, path, manager,
                            body.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(body));
        QCOMPARE(r.status, status);
        // Checked for accepted and refused rows alike: whatever the request did, the manager must
        // still hold exactly 72 and not have gained a right.
        QCOMPARE(store().permissionsIn(*store().guild(guildId), manager.id), qint64(64 | 8));
    }

    void kickAndBan()
    {
        const Person owner = newPerson();
        const Person member = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(member, guildId));
        auto ownerSocket = socketOf(owner);
        auto memberSocket = socketOf(member);
        QVERIFY(ownerSocket && memberSocket);
        const QString guildPath = QStringLiteral("/api/guilds/%1").arg(guildId);

        // The owner cannot be removed, not even by their own request.
        QCOMPARE(call("POST", guildPath + QStringLiteral("/members/%1/kick").arg(owner.id), owner)
                     .status,
                 403);
        QCOMPARE(call("POST", guildPath + QStringLiteral("/members/%1/kick").arg(member.id), owner)
                     .status,
                 204);
        QCOMPARE(next(*memberSocket, "guild_delete")["reason"].toString(),
                 QStringLiteral("kicked"));
        // The two sides hear different things: the removed person gets guild_delete with the
        // reason, those who stay get member_leave with the id.
        QCOMPARE(next(*ownerSocket, "member_leave")["userId"].toInteger(), member.id);
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("member_kick"));
        // The target is optional in an entry; value_or(0) makes a missing one fail the comparison
        // instead of being read.
        QCOMPARE(lastAudit(guildId)->targetId.value_or(0), member.id);

        // A kicked member may come back; a banned one may not until unbanned.
        QVERIFY(join(member, guildId));
        QCOMPARE(next(*ownerSocket, "member_join")["member"]["id"].toInteger(), member.id);
        QCOMPARE(call("PUT", guildPath + QStringLiteral("/bans/%1").arg(member.id), owner,
                      QJsonObject{{"reason", "спам"}})
                     .status,
                 204);
        QCOMPARE(next(*memberSocket, "guild_delete")["reason"].toString(),
                 QStringLiteral("banned"));
        QCOMPARE(next(*ownerSocket, "member_leave")["userId"].toInteger(), member.id);
        QCOMPARE(lastAudit(guildId)->details, (QJsonObject{{"reason", "спам"}}));
        QVERIFY(!join(member, guildId));
        // join() above just says that it did not work. This repeats the request for its status:
        // 403 means the person is refused, where a spent or unknown invite gives 404.
        QCOMPARE(call("POST", "/api/invites/" + store().guild(guildId)->inviteCode, member,
                      QJsonObject{{"roleIds", QJsonArray{}}})
                     .status,
                 403);

        const auto bans = call("GET", guildPath + "/bans", owner).json.toArray();
        // The ban list outlives the membership: the person is no longer in the server but is still
        // listed with their user data.
        QCOMPARE(bans.size(), 1);
        QCOMPARE(bans[0]["user"]["id"].toInteger(), member.id);
        QCOMPARE(bans[0]["reason"].toString(), QStringLiteral("спам"));

        QCOMPARE(
            call("DELETE", guildPath + QStringLiteral("/bans/%1").arg(member.id), owner).status,
            204);
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("member_unban"));
        // Lifting a ban that is no longer there is an error and does not quietly succeed.
        QCOMPARE(
            call("DELETE", guildPath + QStringLiteral("/bans/%1").arg(member.id), owner).status,
            404);
        QVERIFY(join(member, guildId));
        // A ban without a reason is listed without one.
        QCOMPARE(call("PUT", guildPath + QStringLiteral("/bans/%1").arg(member.id), owner,
                      QJsonObject{{"reason", ""}})
                     .status,
                 204);
        // An empty reason is treated as none in both places: no "reason" key in the log entry, and
        // null in the list of bans.
        QVERIFY(lastAudit(guildId)->details.isEmpty());
        QVERIFY(call("GET", guildPath + "/bans", owner).json[0]["reason"].isNull());
    }

    void invitePreviewAndJoin()
    {
        const Person owner = newPerson();
        const Person first = newPerson();
        const Person second = newPerson();
        const qint64 guildId = newGuild(owner);
        const QString rolesPath = QStringLiteral("/api/guilds/%1/roles").arg(guildId);
        // The one role on offer to newcomers; it carries no rights, which being self-assignable
        // requires.
        const qint64 player =
            call("POST", rolesPath, owner, QJsonObject{{"name", "Игрок"}, {"selfAssignable", true}})
                .json["id"]
                .toInteger();
        // Made without "selfAssignable" and with a right, so it must neither appear in the preview
        // nor be granted on request.
        const qint64 admin =
            call("POST", rolesPath, owner, QJsonObject{{"name", "Админ"}, {"permissions", 1}})
                .json["id"]
                .toInteger();
        QCOMPARE(call("PATCH", QStringLiteral("/api/guilds/%1").arg(guildId), owner,
                      QJsonObject{{"welcomeMessage", "Привет!"}})
                     .status,
                 200);
        auto ownerSocket = socketOf(owner);
        QVERIFY(ownerSocket);

        // A single use is allowed, which the second half of the test relies on when another person
        // tries the same code.
        auto r = call("POST", QStringLiteral("/api/guilds/%1/invite").arg(guildId), owner,
                      QJsonObject{{"expiresInHours", 24}, {"maxUses", 1}});
        QCOMPARE(r.status, 200);
        // A new invite replaces the server's code, so the answer's code is kept for the requests
        // below.
        const QString code = r.json["inviteCode"].toString();
        QCOMPARE(r.json["inviteMaxUses"].toInt(), 1);
        QCOMPARE(r.json["inviteUses"].toInt(), 0);
        QVERIFY(r.json["inviteExpiresAt"].isString());
        QCOMPARE(next(*ownerSocket, "guild_update")["guild"]["inviteCode"].toString(), code);
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("invite_regenerate"));

        r = call("GET", "/api/invites/" + code, first);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json["name"].toString(), QStringLiteral("Тест"));
        QCOMPARE(r.json["guildId"].toInteger(), guildId);
        // Looking at the preview joins nobody: the owner is still the one member.
        QCOMPARE(r.json["memberCount"].toInt(), 1);
        QCOMPARE(r.json["welcomeMessage"].toString(), QStringLiteral("Привет!"));
        QCOMPARE(r.json["roles"].toArray().size(), 1);
        // Of the two roles just the self-assignable one is shown, so the other stays unknown to
        // someone who has not joined.
        QCOMPARE(r.json["roles"][0]["id"].toInteger(), player);
        QStringList channelNames;
        for (const QJsonValue &c : r.json["channels"].toArray())
            channelNames << c["name"].toString();
        // The template's voice channel "Болталка" is missing from the list: the preview shows the
        // text channels.
        QCOMPARE(channelNames, (QStringList{"общий", "мемы"}));

        // Asking for a role that is not offered grants nothing beyond the offered ones.
        r = call("POST", "/api/invites/" + code, first,
                 QJsonObject{{"roleIds", QJsonArray{player, admin}},
                             {"startChannelId", r.json["channels"][0]["id"]}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json["id"].toInteger(), guildId);
        // The role with right 1 was asked for but not given, and the offered one has no rights, so
        // the sum is 0.
        QCOMPARE(r.json["permissions"].toInteger(), 0);
        // The store is checked too: exactly the offered role is recorded, and the other was
        // dropped without failing the whole request.
        QCOMPARE(store().guild(guildId)->members.at(first.id).roleIds, QList<qint64>{player});
        const QJsonObject joined = next(*ownerSocket, "member_join");
        QCOMPARE(joined["member"]["id"].toInteger(), first.id);
        QCOMPARE(ids(joined["member"]["roleIds"]), QList<qint64>{player});

        // Joining again changes nothing; the single use is spent for everyone else.
        QCOMPARE(call("POST", "/api/invites/" + code, first, QJsonObject{{"roleIds", QJsonArray{}}})
                     .status,
                 200);
        // Two requests by the same person count as one use, since the second found them already a
        // member.
        QCOMPARE(store().guild(guildId)->inviteUses, 1);
        // The spent code is refused for looking as well as for joining, with 404 as if it did not
        // exist.
        for (const QByteArray method : {"GET", "POST"}) {
            r = call(method, "/api/invites/" + code, second,
                     QJsonObject{{"roleIds", QJsonArray{}}});
            QCOMPARE(r.status, 404);
            QVERIFY(isRussian(r.json));
        }

        // An expired code is refused too, and an unknown one.
        call("POST", QStringLiteral("/api/guilds/%1/invite").arg(guildId), owner,
             QJsonObject{{"expiresInHours", 1}, {"maxUses", 0}});
        // The route takes whole hours, so the end is moved one second into the past by hand. The
        // code is a new one, so the use spent above plays no part in this refusal.
        store().guild(guildId)->inviteExpiresAt = QDateTime::currentDateTimeUtc().addSecs(-1);
        QCOMPARE(call("GET", "/api/invites/" + store().guild(guildId)->inviteCode, second).status,
                 404);
        // The encoded slash and the dots are part of the code and must simply fail to match an
        // invite.
        QCOMPARE(call("GET", "/api/invites/nope%2F..", second).status, 404);
    }

    void friendRequests()
    {
        const Person a = newPerson();
        const Person b = newPerson();
        auto aSocket = socketOf(a);
        auto bSocket = socketOf(b);
        QVERIFY(aSocket && bSocket);

        // The name is sent in capitals on purpose: people are found whatever the letter case.
        QCOMPARE(
            call("POST", "/api/friends", a, QJsonObject{{"username", b.username.toUpper()}}).status,
            200);
        // One request gives two events, each written from the receiver's side: the asker sees the
        // other person as "outgoing", and the other sees the asker as "incoming".
        const QJsonObject asked = next(*aSocket, "friend_update");
        QCOMPARE(asked["friend"]["user"]["id"].toInteger(), b.id);
        QCOMPARE(asked["friend"]["status"].toString(), QStringLiteral("outgoing"));
        const QJsonObject askedBy = next(*bSocket, "friend_update");
        QCOMPARE(askedBy["friend"]["user"]["id"].toInteger(), a.id);
        QCOMPARE(askedBy["friend"]["status"].toString(), QStringLiteral("incoming"));
        // Asking again while the first request is still open is a conflict and does not create a
        // second one.
        QCOMPARE(call("POST", "/api/friends", a, QJsonObject{{"userId", b.id}}).status, 409);
        // PUT accepts an incoming request. The asker has none from this person, so they cannot
        // accept on the other's behalf.
        QCOMPARE(call("PUT", QStringLiteral("/api/friends/%1").arg(b.id), a).status, 404);

        // The id in the path is the person who asked; the one who accepts is known from the token.
        QCOMPARE(call("PUT", QStringLiteral("/api/friends/%1").arg(a.id), b).status, 200);
        QCOMPARE(next(*aSocket, "friend_update")["friend"]["status"].toString(),
                 QStringLiteral("friend"));
        QCOMPARE(next(*bSocket, "friend_update")["friend"]["status"].toString(),
                 QStringLiteral("friend"));
        QCOMPARE(call("GET", "/api/friends", a).json[0]["status"].toString(),
                 QStringLiteral("friend"));

        // Either side may end it, and both are told, each with the other's id.
        QCOMPARE(call("DELETE", QStringLiteral("/api/friends/%1").arg(b.id), a).status, 204);
        QCOMPARE(next(*aSocket, "friend_remove")["userId"].toInteger(), b.id);
        QCOMPARE(next(*bSocket, "friend_remove")["userId"].toInteger(), a.id);
        QVERIFY(call("GET", "/api/friends", b).json.toArray().isEmpty());

        // Asking someone who already asked is accepting.
        QCOMPARE(call("POST", "/api/friends", b, QJsonObject{{"userId", a.id}}).status, 200);
        // This starts from a clean state because the friendship was removed above; a leftover
        // entry would lead to a conflict instead.
        const auto r = call("POST", "/api/friends", a, QJsonObject{{"userId", b.id}});
        QCOMPARE(r.json["status"].toString(), QStringLiteral("friend"));

        QCOMPARE(call("POST", "/api/friends", a, QJsonObject{{"username", "nobody_here"}}).status,
                 404);
        // Asking oneself and sending a blank name are bad input, 400, while a well-formed name
        // that nobody has gives 404.
        QCOMPARE(call("POST", "/api/friends", a, QJsonObject{{"userId", a.id}}).status, 400);
        QCOMPARE(call("POST", "/api/friends", a, QJsonObject{{"username", " "}}).status, 400);
    }

    void conversations()
    {
        const Person a = newPerson();
        const Person b = newPerson();
        const Person c = newPerson();
        const Person d = newPerson();
        auto aSocket = socketOf(a);
        auto bSocket = socketOf(b);
        QVERIFY(aSocket && bSocket);

        // The list names the other people; the caller is added by the service, so two ids make a
        // group of three with the caller as its owner.
        auto r = call("POST", "/api/dms", a, QJsonObject{{"userIds", QJsonArray{b.id, c.id}}});
        QCOMPARE(r.status, 200);
        const qint64 groupId = r.json["id"].toInteger();
        QCOMPARE(r.json["kind"].toString(), QStringLiteral("group"));
        QCOMPARE(r.json["ownerId"].toInteger(), a.id);
        QCOMPARE(r.json["members"].toArray().size(), 3);
        for (EventSocket *socket : {aSocket.get(), bSocket.get()}) {
            const QJsonObject update = next(*socket, "dm_update");
            QCOMPARE(update["dm"]["id"].toInteger(), groupId);
            QCOMPARE(update["dm"]["members"].toArray().size(), 3);
        }
        // The same people again: the same conversation, in any order, from any of them.
        r = call("POST", "/api/dms", b, QJsonObject{{"userIds", QJsonArray{c.id, a.id, c.id}}});
        // The list had one id twice and came from another member, but it describes the same three
        // people, so no new group is made.
        QCOMPARE(r.json["id"].toInteger(), groupId);
        r = call("POST", "/api/dms", a, QJsonObject{{"userIds", QJsonArray{b.id}}});
        // One other person gives a plain conversation, which is separate from the group they share
        // and has no owner.
        QCOMPARE(r.json["kind"].toString(), QStringLiteral("dm"));
        for (EventSocket *socket : {aSocket.get(), bSocket.get()})
            QCOMPARE(next(*socket, "dm_update")["dm"]["kind"].toString(), QStringLiteral("dm"));
        QVERIFY(r.json["ownerId"].isNull());
        QVERIFY(r.json["id"].toInteger() != groupId);
        // A conversation of two cannot grow into a group; adding a third person is refused.
        QCOMPARE(
            call("PUT",
                 QStringLiteral("/api/dms/%1/members/%2").arg(r.json["id"].toInteger()).arg(d.id),
                 a)
                .status,
            400);
        // The caller alone is not a conversation, so this is bad input, whereas an id that belongs
        // to nobody gives 404.
        QCOMPARE(call("POST", "/api/dms", a, QJsonObject{{"userIds", QJsonArray{a.id}}}).status,
                 400);
        QCOMPARE(call("POST", "/api/dms", a, QJsonObject{{"userIds", QJsonArray{999}}}).status,
                 404);

        const QString group = QStringLiteral("/api/dms/%1").arg(groupId);
        // Renaming and adding people are done here by a member who is not the owner, so neither is
        // reserved for the owner.
        QCOMPARE(call("PATCH", group, b, QJsonObject{{"name", "Поход"}}).status, 200);
        QCOMPARE(next(*aSocket, "dm_update")["dm"]["name"].toString(), QStringLiteral("Поход"));
        QCOMPARE(call("PUT", group + QStringLiteral("/members/%1").arg(d.id), b).status, 200);
        QCOMPARE(next(*aSocket, "dm_update")["dm"]["members"].toArray().size(), 4);
        // The new member has no socket in this test, so the group is looked for in their own list.
        QCOMPARE(call("GET", "/api/dms", d).json.toArray().size(), 1);

        // The owner leaves: they are told to drop it; the rest see the group without them.
        QCOMPARE(call("DELETE", group + "/members/me", a).status, 204);
        QCOMPARE(next(*aSocket, "dm_remove")["channelId"].toInteger(), groupId);
        // This socket has not read the updates for the rename and the added member, and both still
        // list the person who left. They are skipped until an update without that person comes.
        const QJsonObject rest = waitUntil(*bSocket, "dm_update", [&](const QJsonObject &e) {
            for (const QJsonValue &m : e["dm"]["members"].toArray()) {
                if (m["id"].toInteger() == a.id)
                    return false;
            }
            return true;
        });
        QCOMPARE(rest["dm"]["members"].toArray().size(), 3);
        // The ownership does not stay with someone who left: it passes to a remaining member, here
        // the first of those who were invited.
        QCOMPARE(rest["dm"]["ownerId"].toInteger(), b.id);
        // Having left, the former owner is an outsider and gets 404, as for a group that was never
        // theirs.
        QCOMPARE(call("PATCH", group, a, QJsonObject{{"name", "x"}}).status, 404);
    }

    void profileAndPresence()
    {
        const Person a = newPerson();
        const Person b = newPerson();
        const Person stranger = newPerson();
        // The request is not accepted during this test, so an open one is already enough for the
        // two to hear about each other.
        QCOMPARE(call("POST", "/api/friends", a, QJsonObject{{"userId", b.id}}).status, 200);
        auto aSocket = socketOf(a);
        auto bSocket = socketOf(b);
        auto strangerSocket = socketOf(stranger);
        QVERIFY(aSocket && bSocket && strangerSocket);

        auto r = call("PATCH", "/api/me", a, QJsonObject{{"status", "dnd"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json["status"].toString(), QStringLiteral("dnd"));
        for (EventSocket *socket : {aSocket.get(), bSocket.get()}) {
            // Passes over events about other people and the "online" that connecting may have
            // caused, so that what is compared is the change just made.
            const QJsonObject presence = waitUntil(*socket, "presence", [&](const QJsonObject &e) {
                return e["userId"].toInteger() == a.id && e["status"] != QStringLiteral("online");
            });
            QCOMPARE(presence["userId"].toInteger(), a.id);
            QCOMPARE(presence["status"].toString(), QStringLiteral("dnd"));
            // "Do not disturb" changes the status but not the fact of being connected.
            QCOMPARE(presence["online"].toBool(), true);
        }

        r = call("PATCH", "/api/me", a,
                 QJsonObject{
                     {"displayName", " Аня "}, {"customStatus", "В пути"}, {"avatarColor", 255}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json["displayName"].toString(), QStringLiteral("Аня"));
        // Changes of name, text and colour arrive as user_update, while status changes arrive as
        // presence; the test reads the two types separately.
        const QJsonObject update = next(*bSocket, "user_update");
        QCOMPARE(update["user"]["customStatus"].toString(), QStringLiteral("В пути"));
        QCOMPARE(update["user"]["avatarColor"].toInt(), 255);

        // Invisible reads as offline to others; clearing the custom status with null.
        r = call("PATCH", "/api/me", a,
                 QJsonObject{{"status", "invisible"}, {"customStatus", QJsonValue::Null}});
        // Null clears the text, and the answer and the event both have to say so.
        QVERIFY(r.json["customStatus"].isNull());
        QVERIFY(next(*bSocket, "user_update")["user"]["customStatus"].isNull());
        // Skips any "dnd" still waiting to be read, so the first other status is the one caused by
        // "invisible".
        const QJsonObject hidden = waitUntil(*bSocket, "presence", [&](const QJsonObject &e) {
            return e["userId"].toInteger() == a.id && e["status"] != QStringLiteral("dnd");
        });
        // The other person is told "offline" and not "invisible", so the choice itself does not
        // leak.
        QCOMPARE(hidden["status"].toString(), QStringLiteral("offline"));
        QCOMPARE(hidden["online"].toBool(), false);

        // Someone who shares nothing with the user hears nothing.
        QTest::qWait(50);
        // Nothing was read from this socket before, so the list still holds whatever arrived. The
        // type is checked for user_update, where the id sits inside "user"; the userId check
        // covers presence. An event without a userId reads as 0 and passes.
        for (const QJsonObject &e : strangerSocket->events) {
            QVERIFY(e["type"].toString() != QStringLiteral("user_update"));
            QVERIFY(e["userId"].toInteger() != a.id);
        }

        // 0x1000000 is 16777216, one more than the largest 24-bit colour 0xFFFFFF. The others are
        // an unknown status, a name that is blank after trimming and an id without a stored file.
        for (const QJsonObject &bad :
             {QJsonObject{{"status", "away"}}, QJsonObject{{"displayName", "  "}},
              QJsonObject{{"avatarColor", 0x1000000}}, QJsonObject{{"avatarId", "not-a-file"}}})
            QCOMPARE(call("PATCH", "/api/me", a, bad).status, 400);

        // A profile lists the servers both people are in.
        const qint64 guildId = newGuild(a);
        QVERIFY(join(b, guildId));
        r = call("GET", QStringLiteral("/api/users/%1").arg(b.id), a);
        QCOMPARE(r.json["user"]["username"].toString(), b.username);
        QCOMPARE(r.json["mutualGuilds"].toArray().size(), 1);
        QCOMPARE(r.json["mutualGuilds"][0]["id"].toInteger(), guildId);
        // A stranger may open the profile, but without a common server the list is empty.
        QCOMPARE(call("GET", QStringLiteral("/api/users/%1").arg(b.id), stranger)
                     .json["mutualGuilds"]
                     .toArray()
                     .size(),
                 0);
        QCOMPARE(call("GET", "/api/users/1", a).status, 404);
    }

    void passwordChangeRevokesSessions()
    {
        const Person p = newPerson();
        // A second session of the same account, to show that a change ends sessions other than the
        // one that asked for it.
        const QString other = m_client->signIn(p.username, kPassword);
        auto socket = socketOf(p);
        QVERIFY(socket);

        auto r = call("POST", "/api/me/password", p,
                      QJsonObject{{"currentPassword", "wrong"}, {"newPassword", "another-one"}});
        // A wrong current password is 403, a new password that is too short is 400, so the two
        // refusals can be told apart.
        QCOMPARE(r.status, 403);
        QVERIFY(isRussian(r.json));
        r = call("POST", "/api/me/password", p,
                 QJsonObject{{"currentPassword", kPassword}, {"newPassword", "12345"}});
        QCOMPARE(r.status, 400);
        // The refused attempts must leave the running sessions alone.
        QCOMPARE(m_client->get("/api/me", other).status, 200);

        r = call("POST", "/api/me/password", p,
                 QJsonObject{{"currentPassword", kPassword}, {"newPassword", "another-one"}});
        QCOMPARE(r.status, 200);
        // The answer brings a fresh token, since the one used for the request stops working along
        // with the rest.
        const QString token = r.json["token"].toString();
        QVERIFY(!token.isEmpty());
        QCOMPARE(m_client->get("/api/me", p.token).status, 401);
        QCOMPARE(m_client->get("/api/me", other).status, 401);
        QCOMPARE(m_client->get("/api/me", token).json["id"].toInteger(), p.id);
        // The open event socket is closed from the server's side. That happens some time after the
        // answer, so it is waited for.
        QTRY_COMPARE(socket->socket.state(), QAbstractSocket::UnconnectedState);
        // signIn gives an empty token on failure: the old password must no longer work, and the
        // new one must.
        QVERIFY(m_client->signIn(p.username, kPassword).isEmpty());
        QVERIFY(!m_client->signIn(p.username, "another-one").isEmpty());
    }

    void emojiStickersAndSounds()
    {
        const Person owner = newPerson();
        const Person member = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(member, guildId));
        auto memberSocket = socketOf(member);
        QVERIFY(memberSocket);
        const QString guildPath = QStringLiteral("/api/guilds/%1").arg(guildId);
        const QString picture = store().storeFile("GIF89a", "party.gif", "image/gif");

        auto r = call("POST", guildPath + "/emojis", owner,
                      QJsonObject{{"name", "party_time"}, {"fileId", picture}});
        QCOMPARE(r.status, 200);
        const qint64 emojiId = r.json["id"].toInteger();
        const QJsonObject emojis = next(*memberSocket, "guild_emojis");
        QCOMPARE(emojis["guildId"].toInteger(), guildId);
        QCOMPARE(emojis["emojis"][0]["name"].toString(), QStringLiteral("party_time"));
        // The file was stored as a GIF, and the request said nothing about animation; the service
        // worked it out.
        QCOMPARE(emojis["emojis"][0]["animated"].toBool(), true);
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("emoji_create"));
        // In turn: a name that is too short, letters outside the permitted ones, a file id that is
        // not stored, and a name already taken in another letter case.
        for (const QJsonObject &bad :
             {QJsonObject{{"name", "x"}, {"fileId", picture}},
              QJsonObject{{"name", "с_кириллицей"}, {"fileId", picture}},
              QJsonObject{{"name", "fine_name"}, {"fileId", QString(32, '0')}},
              QJsonObject{{"name", "PARTY_TIME"}, {"fileId", picture}}}) {
            r = call("POST", guildPath + "/emojis", owner, bad);
            // One loop covers bad input, 400, and the taken name, 409, so either status is
            // accepted.
            QVERIFY2(r.status == 400 || r.status == 409, r.body.constData());
            QVERIFY(isRussian(r.json));
        }
        QCOMPARE(call("PATCH", QStringLiteral("/api/emojis/%1").arg(emojiId), owner,
                      QJsonObject{{"name", "party"}})
                     .status,
                 200);
        // The event repeats the whole list after the change, so a client can replace its own
        // without merging.
        QCOMPARE(next(*memberSocket, "guild_emojis")["emojis"][0]["name"].toString(),
                 QStringLiteral("party"));
        QCOMPARE(lastAudit(guildId)->details, (QJsonObject{{"oldName", "party_time"}}));
        QCOMPARE(call("DELETE", QStringLiteral("/api/emojis/%1").arg(emojiId), owner).status, 204);
        QVERIFY(next(*memberSocket, "guild_emojis")["emojis"].toArray().isEmpty());

        // Stickers and sounds follow the same pattern as emoji: creating and deleting each send
        // the full list under an event type of its own.
        r = call("POST", guildPath + "/stickers", owner,
                 QJsonObject{{"name", "Ура"}, {"fileId", picture}});
        QCOMPARE(r.status, 200);
        QCOMPARE(next(*memberSocket, "guild_stickers")["stickers"][0]["name"].toString(),
                 QStringLiteral("Ура"));
        QCOMPARE(
            call("DELETE", QStringLiteral("/api/stickers/%1").arg(r.json["id"].toInteger()), owner)
                .status,
            204);
        QVERIFY(next(*memberSocket, "guild_stickers")["stickers"].toArray().isEmpty());

        r = call("POST", guildPath + "/sounds", owner,
                 QJsonObject{{"name", "Бум"}, {"emoji", "💥"}, {"fileId", picture}});
        QCOMPARE(r.status, 200);
        const QJsonObject sounds = next(*memberSocket, "guild_sounds");
        QCOMPARE(sounds["sounds"][0]["emoji"].toString(), QStringLiteral("💥"));
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("sound_create"));
        QCOMPARE(
            call("DELETE", QStringLiteral("/api/sounds/%1").arg(r.json["id"].toInteger()), owner)
                .status,
            204);
        QVERIFY(next(*memberSocket, "guild_sounds")["sounds"].toArray().isEmpty());
        QCOMPARE(lastAudit(guildId)->action, QStringLiteral("sound_delete"));
    }

    void soundboardReachesTheVoiceChannel()
    {
        const Person owner = newPerson();
        const Person listener = newPerson();
        const Person elsewhere = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(listener, guildId));
        QVERIFY(join(elsewhere, guildId));
        const QString file = store().storeFile("RIFF", "boom.wav", "audio/wav");
        // The sound is created before the sockets open; this test is about the playing, not about
        // guild_sounds.
        const qint64 soundId = call("POST", QStringLiteral("/api/guilds/%1/sounds").arg(guildId),
                                    owner, QJsonObject{{"name", "Бум"}, {"fileId", file}})
                                   .json["id"]
                                   .toInteger();
        const qint64 voiceId = channelNamed(guildId, QStringLiteral("Болталка"));
        QVERIFY(voiceId);
        auto ownerSocket = socketOf(owner);
        auto listenerSocket = socketOf(listener);
        auto elsewhereSocket = socketOf(elsewhere);
        QVERIFY(ownerSocket && listenerSocket && elsewhereSocket);
        const QString play = QStringLiteral("/api/sounds/%1/play").arg(soundId);

        // Only from inside a voice channel of that server.
        QCOMPARE(call("POST", play, owner).status, 400);
        // Being in a voice channel is written into the store directly, without a voice connection.
        // The third person gets no such entry, and that is all that sets them apart from the
        // listener.
        store().voiceStates[owner.id] = VoiceState{owner.id, guildId, voiceId, false, false};
        store().voiceStates[listener.id] = VoiceState{listener.id, guildId, voiceId, false, true};

        QCOMPARE(call("POST", play, owner).status, 204);
        // The person who pressed the button gets the event too, so their client plays the sound on
        // the same signal as everyone else in the channel.
        for (EventSocket *socket : {ownerSocket.get(), listenerSocket.get()}) {
            const QJsonObject played = next(*socket, "soundboard_play");
            QCOMPARE(played["soundId"].toInteger(), soundId);
            QCOMPARE(played["guildId"].toInteger(), guildId);
            QCOMPARE(played["channelId"].toInteger(), voiceId);
            QCOMPARE(played["userId"].toInteger(), owner.id);
            // The event includes the sound's own data next to its id, so the file can be found
            // from the event alone.
            QCOMPARE(played["sound"]["fileId"].toString(), file);
        }

        // Sent right after the first play, so it falls inside the limit; the error code lets a
        // client tell this case from other refusals.
        const auto again = call("POST", play, owner);
        QCOMPARE(again.status, 429);
        QCOMPARE(again.json["error"].toString(), QStringLiteral("too_fast"));
        QVERIFY(isRussian(again.json));
        // The limit is per user.
        QCOMPARE(call("POST", play, listener).status, 204);
        // Waiting for the second play here means that both have gone out by the time the third
        // person's events are looked through.
        QVERIFY(!next(*ownerSocket, "soundboard_play").isEmpty());
        for (const QJsonObject &e : elsewhereSocket->events)
            QVERIFY(e["type"].toString() != QStringLiteral("soundboard_play"));
        // The store serves the whole run, so the voice states are removed again and later tests do
        // not find these people in a channel.
        store().voiceStates.erase(owner.id);
        store().voiceStates.erase(listener.id);
    }

    void auditPagesAndFilters()
    {
        const Person owner = newPerson();
        const Person viewer = newPerson();
        const qint64 guildId = newGuild(owner);
        QVERIFY(join(viewer, guildId));
        const QString guildPath = QStringLiteral("/api/guilds/%1").arg(guildId);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(
                call("POST", guildPath + "/channels", owner,
                     QJsonObject{{"name", QStringLiteral("канал-%1").arg(i)}, {"kind", "text"}})
                    .status,
                200);
        // Written straight into the log, which is quicker than 55 requests; the number pushes the
        // log beyond one page of 50.
        for (int i = 0; i < 55; ++i)
            store().audit(guildId, owner.id, QStringLiteral("category_create"),
                          QStringLiteral("category"), i + 1, QStringLiteral("раздел-%1").arg(i));
        QCOMPARE(call("PATCH", guildPath, owner, QJsonObject{{"name", "Другое"}}).status, 200);

        // Viewing the log is a right of its own.
        QCOMPARE(call("GET", guildPath + "/audit", viewer).status, 403);
        // The role is made without a name, just with right 256, the one that opens the log.
        const qint64 auditor =
            call("POST", guildPath + "/roles", owner, QJsonObject{{"permissions", 256}})
                .json["id"]
                .toInteger();
        QCOMPARE(call("PUT", QStringLiteral("/api/roles/%1/members/%2").arg(auditor).arg(viewer.id),
                      owner)
                     .status,
                 204);

        const auto first = call("GET", guildPath + "/audit", viewer).json.toArray();
        // A page holds at most 50 entries, the newest first, so it starts with the role that was
        // given a moment ago.
        QCOMPARE(first.size(), 50);
        QCOMPARE(first[0]["action"].toString(), QStringLiteral("member_role_add"));
        QCOMPARE(first[0]["actor"]["id"].toInteger(), owner.id);
        // Ids must fall strictly from entry to entry. The paging depends on it: the last id of a
        // page is the bound for the next one.
        for (qsizetype i = 1; i < first.size(); ++i)
            QVERIFY(first[i]["id"].toInteger() < first[i - 1]["id"].toInteger());
        const qint64 last = first.last()["id"].toInteger();
        const auto second =
            call("GET", guildPath + QStringLiteral("/audit?before=%1").arg(last), viewer)
                .json.toArray();
        // 61 entries less the first page leave 11 for the second. The total also shows that
        // creating the server and joining it are not logged.
        QCOMPARE(first.size() + second.size(),
                 61); // 3 channels, 55 categories, rename, role, grant
        // "before" excludes the id itself; otherwise the last entry of the first page would come
        // up again.
        QVERIFY(second.first()["id"].toInteger() < last);
        QCOMPARE(second.last()["action"].toString(), QStringLiteral("channel_create"));
        QVERIFY(call("GET",
                     guildPath +
                         QStringLiteral("/audit?before=%1").arg(second.last()["id"].toInteger()),
                     viewer)
                    .json.toArray()
                    .isEmpty());

        // A filter ending in an underscore takes the actions that begin with it, so the 55
        // "category_create" entries stay out.
        const auto channels =
            call("GET", guildPath + "/audit?action=channel_", viewer).json.toArray();
        QCOMPARE(channels.size(), 3);
        // The channels were made as 0, 1, 2, and the newest comes first.
        QCOMPARE(channels[0]["targetName"].toString(), QStringLiteral("канал-2"));
        QCOMPARE(channels[0]["details"]["kind"].toString(), QStringLiteral("text"));
        // The full name of an action works as a filter too.
        const auto renamed =
            call("GET", guildPath + "/audit?action=guild_update", viewer).json.toArray();
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(renamed[0]["details"]["oldName"].toString(), QStringLiteral("Тест"));
        // A bound that is not a number is refused, not ignored, so a broken request does not look
        // like the first page.
        QCOMPARE(call("GET", guildPath + "/audit?before=abc", viewer).status, 400);
        // A filter nothing matches gives an empty page.
        QVERIFY(
            call("GET", guildPath + "/audit?action=member_kick", viewer).json.toArray().isEmpty());
    }
};

// A core application without a display is enough here: it supplies the event loop that the server
// and the sockets share.
QTEST_GUILESS_MAIN(TestDevServerAdmin)
#include "tst_devserver_admin.moc"
