// Servers, channels and conversations: both channel decoders, the detail patching of a server
// and the values the sidebar and member list derive from them.
#include "json_fixtures.h"
#include "records/channel.h"
#include "records/counts.h"
#include "records/decode.h"
#include "records/guild.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>
#include <limits>

using namespace orvell;

// Declared ahead of the JSON fixtures: moc loses its way in some raw string literals.
class TestModelsGuild : public QObject {
    Q_OBJECT

private slots:
    void channelDecode();
    void channelKind_data();
    void channelKind();
    void conversationDecode();
    void failures_data();
    void failures();
    void unread_data();
    void unread();
    void dmTitle_data();
    void dmTitle();
    void applyThread_data();
    void applyThread();

    void guildDecode();
    void guildFromList();
    void applyDetail_data();
    void applyDetail();
    void malformedDetailChangesNothing_data();
    void malformedDetailChangesNothing();
    void channelsIn();
    void threads();
    void voiceIn();
    void memberRoles_data();
    void memberRoles();
    void unreadSummary();
    void counters_data();
    void counters();
    void countersSum_data();
    void countersSum();
};

namespace {

using orvell::test::jsonObject;
using orvell::test::jsonValue;

std::optional<DecodeError> failureOf(const std::function<void()> &decode)
{
    try {
        decode();
    } catch (const DecodeError &error) {
        return error;
    }
    return std::nullopt;
}

QJsonObject merged(QJsonObject base, const QJsonObject &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().isUndefined())
            base.remove(it.key());
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

const char *const kMember = R"({"id": %1, "username": "u%1", "displayName": "%2",
    "avatarColor": 1, "presence": "online", "roleIds": [%3]})";

QByteArray member(int id, const char *name, const char *roleIds = "")
{
    return QString::fromUtf8(kMember)
        .arg(id)
        .arg(QString::fromUtf8(name), QString::fromLatin1(roleIds))
        .toUtf8();
}

const char *const kConversation = R"({"id": 500, "name": "", "kind": "group",
    "lastMessageId": 90, "lastReadId": 80, "muted": true, "unreadCount": 3, "ownerId": 7,
    "guildId": 4, "position": 9,
    "members": [%1, %2, %3],
    "voiceStates": [{"userId": 8, "guildId": 0, "channelId": 500, "muted": true},
                    {"userId": 7, "guildId": 0, "channelId": 500}]})";

QJsonObject conversation()
{
    return jsonObject(QString::fromUtf8(kConversation)
                          .arg(QString::fromUtf8(member(7, "Анна")),
                               QString::fromUtf8(member(8, "Борис")),
                               QString::fromUtf8(member(9, "Вера")))
                          .toUtf8());
}

// Categories out of order; channels of every kind, one of them muted and unread; threads of
// channel 300 with and without activity times; three members with overlapping roles.
const char *const kGuild = R"({
    "id": 1, "name": "Клуб", "ownerId": 10, "inviteCode": "club",
    "inviteExpiresAt": null, "inviteMaxUses": 5, "inviteUses": 2, "welcomeMessage": "Привет",
    "iconId": "0123456789abcdef0123456789abcdef", "hasUnread": false, "mentionCount": 7,
    "settings": {"notify": "all", "muted": false}, "permissions": 6,
    "roles": [
        {"id": 100, "guildId": 1, "name": "Модератор", "color": 16711680, "position": 2,
         "permissions": 32, "hoist": true},
        {"id": 101, "guildId": 1, "name": "Гость", "color": null, "position": 5, "permissions": 0},
        {"id": 102, "guildId": 1, "name": "Старожил", "color": 255, "position": 1, "permissions": 0}],
    "categories": [{"id": 200, "guildId": 1, "name": "Голос", "position": 2},
                   {"id": 201, "guildId": 1, "name": "Текст", "position": 1}],
    "emojis": [{"id": 60, "guildId": 1, "name": "ok", "fileId": "0123456789abcdef0123456789abcdef"}],
    "stickers": [{"id": 50, "guildId": 1, "name": "cat", "fileId": "0123456789abcdef0123456789abcdef"}],
    "sounds": [{"id": 70, "guildId": 1, "name": "бум", "fileId": "0123456789abcdef0123456789abcdef"}],
    "channels": [
        {"id": 300, "guildId": 1, "name": "general", "kind": "text", "position": 1,
         "categoryId": 201, "lastMessageId": 900, "lastReadId": 900},
        {"id": 301, "guildId": 1, "name": "voice", "kind": "voice", "position": 0, "categoryId": 201},
        {"id": 302, "guildId": 1, "name": "news", "kind": "text", "position": 0, "categoryId": 201,
         "lastMessageId": 950, "lastReadId": 940, "mentionCount": 2},
        {"id": 304, "guildId": 1, "name": "same position", "kind": "text", "position": 1,
         "categoryId": 201},
        {"id": 303, "guildId": 1, "name": "loose", "kind": "text", "categoryId": null,
         "lastMessageId": 960, "muted": true, "mentionCount": 1}],
    "threads": [
        {"id": 400, "guildId": 1, "name": "old", "kind": "thread", "parentId": 300,
         "starterMessageId": 880, "lastActivityAt": "2024-05-01T10:00:00Z"},
        {"id": 401, "guildId": 1, "name": "newer", "kind": "thread", "parentId": 300,
         "starterMessageId": 881, "lastActivityAt": "2024-05-02T10:00:00Z"},
        {"id": 402, "guildId": 1, "name": "no activity", "kind": "thread", "parentId": 300},
        {"id": 403, "guildId": 1, "name": "elsewhere", "kind": "thread", "parentId": 302,
         "starterMessageId": 880}],
    "members": [%1, %2, %3],
    "voiceStates": [
        {"userId": 11, "guildId": 1, "channelId": 301, "muted": true},
        {"userId": 10, "guildId": 1, "channelId": 301},
        {"userId": 12, "guildId": 1, "channelId": 999}]
})";

QJsonObject guildJson()
{
    return jsonObject(QString::fromUtf8(kGuild)
                          .arg(QString::fromUtf8(member(10, "Анна", "100, 101, 102")),
                               QString::fromUtf8(member(11, "Борис", "102")),
                               QString::fromUtf8(member(12, "Вера")))
                          .toUtf8());
}

QList<qint64> idsOf(const QList<ChannelPtr> &channels)
{
    QList<qint64> ids;
    for (const ChannelPtr &c : channels)
        ids.append(c->id);
    return ids;
}

template <typename Map>
QVariantList keysOf(const Map &map)
{
    QVariantList keys;
    for (const auto &entry : map)
        keys.append(entry.first);
    return keys;
}

template <typename T>
QVariant optionalVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The scalar state of a server and the ids in its lists, for whole-record comparisons.
QVariantMap summary(const Guild &g)
{
    QVariantList roles, categories;
    for (const Role &r : g.roles)
        roles.append(r.id);
    for (const Category &c : g.categories)
        categories.append(c.id);
    QVariant channels;
    if (g.channels) {
        QVariantList ids;
        for (qint64 id : idsOf(*g.channels))
            ids.append(id);
        channels = ids;
    }
    return QVariantMap{
        {"name", g.name},
        {"inviteCode", g.inviteCode},
        {"inviteExpiresAt", optionalVariant(g.inviteExpiresAt)},
        {"inviteMaxUses", optionalVariant(g.inviteMaxUses)},
        {"inviteUses", g.inviteUses},
        {"welcomeMessage", g.welcomeMessage},
        {"iconId", optionalVariant(g.iconId)},
        {"notify", notifyLevelName(g.notify)},
        {"muted", g.muted},
        {"permissions", g.permissions},
        {"roles", roles},
        {"categories", categories},
        {"emojis", g.emojis.size()},
        {"stickers", g.stickers.size()},
        {"sounds", g.sounds.size()},
        {"channels", channels},
        {"members", keysOf(g.members)},
        {"voiceStates", keysOf(g.voiceStates)},
    };
}

} // namespace

void TestModelsGuild::channelDecode()
{
    const Channel c = Channel::decode(jsonObject(R"({"id": 400, "guildId": 1, "name": "t",
        "kind": "thread", "position": 3, "categoryId": 201, "lastMessageId": 90,
        "lastReadId": 80, "mentionCount": 2, "muted": true, "slowmodeSeconds": 30,
        "parentId": 300, "starterMessageId": 70, "creatorId": 7, "messageCount": 12,
        "lastActivityAt": "2024-05-01T10:00:00Z",
        "unreadCount": 5, "ownerId": 7, "members": "not read here", "voiceStates": 1})"));
    QCOMPARE(c.guildId, 1);
    QCOMPARE(c.kind, ChannelKind::thread);
    QCOMPARE(c.position, 3);
    QCOMPARE(c.categoryId, 201);
    QCOMPARE(c.lastReadId, 80);
    QCOMPARE(c.mentionCount, 2);
    QVERIFY(c.muted);
    QCOMPARE(c.slowmodeSeconds, 30);
    QCOMPARE(c.parentId, 300);
    QCOMPARE(c.starterMessageId, 70);
    QCOMPARE(c.creatorId, 7);
    QCOMPARE(c.messageCount, 12);
    QCOMPARE(c.lastActivityAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    // The conversation keys belong to the other decoder.
    QCOMPARE(c.unreadCount, 0);
    QCOMPARE(c.ownerId, std::nullopt);
    QVERIFY(c.dmMembers.isEmpty());

    const Channel bare = Channel::decode(jsonObject(R"({"id": 5, "name": null,
        "position": null, "muted": "true"})"));
    QCOMPARE(bare.guildId, 0);
    QCOMPARE(bare.name, QString());
    QCOMPARE(bare.kind, ChannelKind::text);
    QCOMPARE(bare.position, 0);
    QVERIFY(!bare.muted);
    QCOMPARE(bare.categoryId, std::nullopt);
    QCOMPARE(bare.lastMessageId, std::nullopt);
    QCOMPARE(bare.lastActivityAt, std::nullopt);
}

void TestModelsGuild::channelKind_data()
{
    QTest::addColumn<QByteArray>("kind"); // empty: no "kind" key
    QTest::addColumn<ChannelKind>("expected");
    QTest::addColumn<bool>("hasMessages");
    QTest::addColumn<bool>("isChat");
    QTest::addColumn<bool>("isDM");

    QTest::newRow("absent") << QByteArray() << ChannelKind::text << true << true << false;
    QTest::newRow("forum") << QByteArray("\"forum\"") << ChannelKind::text << true << true << false;
    QTest::newRow("number") << QByteArray("2") << ChannelKind::text << true << true << false;
    QTest::newRow("voice") << QByteArray("\"voice\"") << ChannelKind::voice << false << false
                           << false;
    QTest::newRow("thread") << QByteArray("\"thread\"") << ChannelKind::thread << true << true
                            << false;
    QTest::newRow("dm") << QByteArray("\"dm\"") << ChannelKind::dm << true << false << true;
    QTest::newRow("group") << QByteArray("\"group\"") << ChannelKind::group << true << false
                           << true;
}

void TestModelsGuild::channelKind()
{
    QFETCH(QByteArray, kind);
    QFETCH(ChannelKind, expected);
    QFETCH(bool, hasMessages);
    QFETCH(bool, isChat);
    QFETCH(bool, isDM);

    QJsonObject json{{"id", 1}};
    if (!kind.isEmpty())
        json.insert("kind", jsonValue(kind));
    const Channel c = Channel::decode(json);
    QCOMPARE(c.kind, expected);
    QCOMPARE(c.hasMessages(), hasMessages);
    QCOMPARE(c.isChat(), isChat);
    QCOMPARE(c.isDM(), isDM);
}

void TestModelsGuild::conversationDecode()
{
    const Channel c = Channel::decodeConversation(conversation());
    QCOMPARE(c.kind, ChannelKind::group);
    QCOMPARE(c.guildId, 0); // a conversation never belongs to a server
    QCOMPARE(c.position, 0);
    QCOMPARE(c.lastMessageId, 90);
    QCOMPARE(c.lastReadId, 80);
    QVERIFY(c.muted);
    QCOMPARE(c.unreadCount, 3);
    QCOMPARE(c.ownerId, 7);
    QCOMPARE(c.dmMembers.size(), 3);
    QCOMPARE(c.dmMembers[1].user.displayName, QStringLiteral("Борис"));
    QCOMPARE(c.dmMembers[1].presence, Presence::online);
    QCOMPARE(keysOf(c.voiceStates), (QVariantList{7, 8}));
    QVERIFY(c.voiceStates.at(8).muted);

    const QList<Member> others = c.others(8);
    QCOMPARE(others.size(), 2);
    QCOMPARE(others[0].user.id, 7);
    QCOMPARE(others[1].user.id, 9);
}

void TestModelsGuild::failures_data()
{
    QTest::addColumn<QString>("decoder");  // "channel", "conversation" or "guild"
    QTest::addColumn<QByteArray>("patch"); // keys to set; null is kept, absent keys removed
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("failKey"); // empty: must still decode

    QTest::newRow("channel without id")
        << "channel" << QByteArray("{}") << QStringList{"id"} << "id";
    QTest::newRow("channel id fractional")
        << "channel" << QByteArray(R"({"id": 1.5})") << QStringList{} << "id";
    QTest::newRow("channel lastReadId a text")
        << "channel" << QByteArray(R"({"lastReadId": "9"})") << QStringList{} << "lastReadId";
    QTest::newRow("channel lastActivityAt garbage")
        << "channel" << QByteArray(R"({"lastActivityAt": "later"})") << QStringList{}
        << "lastActivityAt";
    QTest::newRow("channel name a number")
        << "channel" << QByteArray(R"({"name": 5})") << QStringList{} << "name";
    QTest::newRow("channel categoryId null")
        << "channel" << QByteArray(R"({"categoryId": null})") << QStringList{} << "";
    QTest::newRow("conversation without members")
        << "conversation" << QByteArray("{}") << QStringList{"members"} << "members";
    QTest::newRow("conversation members null")
        << "conversation" << QByteArray(R"({"members": null})") << QStringList{} << "members";
    QTest::newRow("conversation member incomplete")
        << "conversation" << QByteArray(R"({"members": [{"id": 1}]})") << QStringList{}
        << "members[0].username";
    QTest::newRow("conversation voice state incomplete")
        << "conversation" << QByteArray(R"({"voiceStates": [{"userId": 1, "guildId": 0}]})")
        << QStringList{} << "voiceStates[0].channelId";
    QTest::newRow("conversation without voiceStates")
        << "conversation" << QByteArray("{}") << QStringList{"voiceStates"} << "";
    QTest::newRow("guild without inviteCode")
        << "guild" << QByteArray("{}") << QStringList{"inviteCode"} << "inviteCode";
    QTest::newRow("guild without ownerId")
        << "guild" << QByteArray("{}") << QStringList{"ownerId"} << "ownerId";
    QTest::newRow("guild thread incomplete")
        << "guild" << QByteArray(R"({"threads": [{"name": "x"}]})") << QStringList{}
        << "threads[0].id";
    QTest::newRow("guild role without guildId")
        << "guild" << QByteArray(R"({"roles": [{"id": 1, "name": "r", "position": 1,
                                                 "permissions": 0}]})")
        << QStringList{} << "roles[0].guildId";
    QTest::newRow("guild without details")
        << "guild" << QByteArray("{}")
        << QStringList{"channels", "threads", "members", "roles", "settings", "permissions"} << "";
}

void TestModelsGuild::failures()
{
    QFETCH(QString, decoder);
    QFETCH(QByteArray, patch);
    QFETCH(QStringList, removed);
    QFETCH(QString, failKey);

    QJsonObject json;
    std::function<void(const QJsonValue &)> decode;
    if (decoder == QLatin1String("channel")) {
        json = QJsonObject{{"id", 1}, {"name", "c"}};
        decode = [](const QJsonValue &v) { Channel::decode(v); };
    } else if (decoder == QLatin1String("conversation")) {
        json = conversation();
        decode = [](const QJsonValue &v) { Channel::decodeConversation(v); };
    } else {
        json = guildJson();
        decode = [](const QJsonValue &v) { Guild::decode(v); };
    }
    json = merged(json, jsonObject(patch));
    for (const QString &key : removed)
        json.remove(key);

    const auto error = failureOf([&] { decode(json); });
    if (failKey.isEmpty()) {
        QVERIFY2(!error, error ? error->what() : "");
        return;
    }
    QVERIFY(error);
    QCOMPARE(error->key(), failKey);
}

void TestModelsGuild::unread_data()
{
    QTest::addColumn<ChannelKind>("kind");
    QTest::addColumn<QVariant>("lastMessageId");
    QTest::addColumn<QVariant>("lastReadId");
    QTest::addColumn<bool>("expected");

    QTest::newRow("never read") << ChannelKind::text << QVariant(10) << QVariant() << true;
    QTest::newRow("read up to it") << ChannelKind::text << QVariant(10) << QVariant(10) << false;
    QTest::newRow("read past it") << ChannelKind::thread << QVariant(10) << QVariant(12) << false;
    QTest::newRow("behind") << ChannelKind::dm << QVariant(10) << QVariant(9) << true;
    QTest::newRow("empty channel") << ChannelKind::text << QVariant() << QVariant() << false;
    QTest::newRow("voice channel") << ChannelKind::voice << QVariant(10) << QVariant() << false;
}

void TestModelsGuild::unread()
{
    QFETCH(ChannelKind, kind);
    QFETCH(QVariant, lastMessageId);
    QFETCH(QVariant, lastReadId);
    QFETCH(bool, expected);

    Channel c;
    c.kind = kind;
    if (lastMessageId.isValid())
        c.lastMessageId = lastMessageId.toLongLong();
    if (lastReadId.isValid())
        c.lastReadId = lastReadId.toLongLong();
    QCOMPARE(c.hasUnread(), expected);
}

void TestModelsGuild::dmTitle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("memberIds"); // of 7 (the user), 8 Борис, 9 Вера
    QTest::addColumn<QString>("expected");

    QTest::newRow("named group") << "group"
                                 << "Друзья" << QList<int>{7, 8, 9} << "Друзья";
    QTest::newRow("unnamed group") << "group"
                                   << "" << QList<int>{7, 8, 9} << "Борис, Вера";
    QTest::newRow("group of one") << "group"
                                  << "" << QList<int>{7} << "Только вы";
    QTest::newRow("named group of one") << "group"
                                        << "Я" << QList<int>{7} << "Я";
    QTest::newRow("dm ignores a name") << "dm"
                                       << "x" << QList<int>{8, 7} << "Борис";
}

void TestModelsGuild::dmTitle()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QList<int>, memberIds);
    QFETCH(QString, expected);

    Channel c;
    c.kind = parseChannelKind(kind);
    c.name = name;
    for (int id : memberIds) {
        Member m;
        m.user.id = id;
        m.user.displayName = id == 7 ? QStringLiteral("Анна")
                                     : (id == 8 ? QStringLiteral("Борис") : QStringLiteral("Вера"));
        c.dmMembers.append(m);
    }
    QCOMPARE(c.dmTitle(7), expected);
}

void TestModelsGuild::applyThread_data()
{
    QTest::addColumn<QVariant>("own");
    QTest::addColumn<QVariant>("other");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("fresher moves forward") << QVariant(10) << QVariant(12) << QVariant(12);
    QTest::newRow("older is ignored") << QVariant(12) << QVariant(10) << QVariant(12);
    QTest::newRow("own none") << QVariant() << QVariant(5) << QVariant(5);
    QTest::newRow("other none clears") << QVariant(12) << QVariant() << QVariant();
}

void TestModelsGuild::applyThread()
{
    QFETCH(QVariant, own);
    QFETCH(QVariant, other);
    QFETCH(QVariant, expected);

    Channel thread;
    thread.id = 400;
    thread.kind = ChannelKind::thread;
    thread.parentId = 300;
    thread.lastReadId = 3;
    thread.name = QStringLiteral("old");
    if (own.isValid())
        thread.lastMessageId = own.toLongLong();

    Channel fresh;
    fresh.id = 400;
    fresh.name = QStringLiteral("renamed");
    fresh.slowmodeSeconds = 10;
    fresh.messageCount = 7;
    fresh.lastActivityAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    if (other.isValid())
        fresh.lastMessageId = other.toLongLong();

    thread.applyThread(fresh);
    const QVariant expectedId =
        expected.isValid() ? QVariant::fromValue(expected.toLongLong()) : QVariant();
    QCOMPARE(optionalVariant(thread.lastMessageId), expectedId);
    QCOMPARE(thread.name, QStringLiteral("renamed"));
    QCOMPARE(thread.slowmodeSeconds, 10);
    QCOMPARE(thread.messageCount, 7);
    QCOMPARE(thread.lastActivityAt, fresh.lastActivityAt);
    // Fields a thread event does not carry stay.
    QCOMPARE(thread.parentId, 300);
    QCOMPARE(thread.lastReadId, 3);
    QCOMPARE(thread.kind, ChannelKind::thread);
}

void TestModelsGuild::guildDecode()
{
    const Guild g = Guild::decode(guildJson());
    QCOMPARE(g.id, 1);
    QCOMPARE(g.ownerId, 10);
    QCOMPARE(g.inviteMaxUses, 5);
    QCOMPARE(g.inviteUses, 2);
    QCOMPARE(g.welcomeMessage, QStringLiteral("Привет"));
    QCOMPARE(g.notify, NotifyLevel::all);
    QCOMPARE(g.permissions, 6);
    QCOMPARE(summary(g)["categories"], (QVariantList{201, 200})); // sorted by position
    QCOMPARE(summary(g)["channels"],
             (QVariantList{300, 301, 302, 304, 303, 400, 401, 402, 403})); // threads last
    QCOMPARE(summary(g)["members"], (QVariantList{10, 11, 12}));
    QCOMPARE(g.members.at(11).user.displayName, QStringLiteral("Борис"));
    QCOMPARE(g.emojis.size(), 1);
    QCOMPARE(g.stickers.size(), 1);
    QCOMPARE(g.sounds.size(), 1);
    QCOMPARE(g.channel(302)->name, QStringLiteral("news"));
    QCOMPARE(g.channel(999), nullptr);
    QCOMPARE(idsOf(g.textChannels()), (QList<qint64>{300, 302, 304, 303}));
}

void TestModelsGuild::guildFromList()
{
    // A server of the list carries summaries only: no channel list until a detail comes.
    QJsonObject json = guildJson();
    for (const char *key : {"channels", "threads", "members", "voiceStates", "roles", "settings"})
        json.remove(QLatin1String(key));
    json.insert("hasUnread", true);
    Guild g = Guild::decode(json);
    QCOMPARE(g.channels, std::nullopt);
    QCOMPARE(g.notify, NotifyLevel::mentions);
    QVERIFY(g.hasUnread());
    QCOMPARE(g.mentionCount(), 7);

    // A detail without "inviteCode" is fine: only the list requires it.
    g.applyDetail(QJsonObject{{"channels", QJsonArray{}}});
    QCOMPARE(g.channels, QList<ChannelPtr>{});
    QVERIFY(!g.hasUnread());
    QCOMPARE(g.mentionCount(), 0);
}

void TestModelsGuild::applyDetail_data()
{
    QTest::addColumn<QByteArray>("detail");
    QTest::addColumn<QVariantMap>("expected"); // the summary keys that must hold afterwards

    const QDateTime expiry(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("empty patch keeps everything")
        << QByteArray("{}")
        << QVariantMap{{"name", "Клуб"},
                       {"inviteMaxUses", 5},
                       {"iconId", "0123456789abcdef0123456789abcdef"},
                       {"channels", QVariantList{300, 301, 302, 304, 303, 400, 401, 402, 403}},
                       {"members", QVariantList{10, 11, 12}},
                       {"permissions", 6}};
    QTest::newRow("name replaced")
        << QByteArray(R"({"name": "Новый"})") << QVariantMap{{"name", "Новый"}};
    QTest::newRow("name null kept") << QByteArray(R"({"name": null, "inviteCode": null})")
                                    << QVariantMap{{"name", "Клуб"}, {"inviteCode", "club"}};
    QTest::newRow("inviteMaxUses null clears")
        << QByteArray(R"({"inviteMaxUses": null})") << QVariantMap{{"inviteMaxUses", QVariant()}};
    QTest::newRow("inviteMaxUses replaced")
        << QByteArray(R"({"inviteMaxUses": 10})") << QVariantMap{{"inviteMaxUses", 10}};
    QTest::newRow("inviteExpiresAt set")
        << QByteArray(R"({"inviteExpiresAt": "2030-01-01T00:00:00Z"})")
        << QVariantMap{{"inviteExpiresAt", expiry}};
    QTest::newRow("iconId null clears")
        << QByteArray(R"({"iconId": null})") << QVariantMap{{"iconId", QVariant()}};
    QTest::newRow("inviteUses null gives 0")
        << QByteArray(R"({"inviteUses": null})") << QVariantMap{{"inviteUses", 0}};
    QTest::newRow("welcomeMessage null gives empty")
        << QByteArray(R"({"welcomeMessage": null})") << QVariantMap{{"welcomeMessage", ""}};
    QTest::newRow("permissions null kept")
        << QByteArray(R"({"permissions": null})") << QVariantMap{{"permissions", 6}};
    QTest::newRow("permissions replaced")
        << QByteArray(R"({"permissions": 1})") << QVariantMap{{"permissions", 1}};
    QTest::newRow("settings muted only keeps notify")
        << QByteArray(R"({"settings": {"muted": true}})")
        << QVariantMap{{"notify", "all"}, {"muted", true}};
    QTest::newRow("settings unknown level")
        << QByteArray(R"({"settings": {"notify": "loud"}})")
        << QVariantMap{{"notify", "mentions"}, {"muted", false}};
    QTest::newRow("settings muted as text")
        << QByteArray(R"({"settings": {"muted": "true"}})") << QVariantMap{{"muted", false}};
    QTest::newRow("settings not an object")
        << QByteArray(R"({"settings": "none"})") << QVariantMap{{"notify", "all"}};
    QTest::newRow("roles emptied")
        << QByteArray(R"({"roles": []})") << QVariantMap{{"roles", QVariantList{}}};
    QTest::newRow("roles null kept")
        << QByteArray(R"({"roles": null, "emojis": "x"})")
        << QVariantMap{{"roles", QVariantList{100, 101, 102}}, {"emojis", 1}};
    QTest::newRow("categories resorted")
        << QByteArray(R"({"categories": [{"id": 1, "guildId": 1, "name": "a", "position": 9},
                                         {"id": 2, "guildId": 1, "name": "b", "position": 3},
                                         {"id": 3, "guildId": 1, "name": "c", "position": 9}]})")
        << QVariantMap{{"categories", QVariantList{2, 1, 3}}};
    QTest::newRow("channels without threads drops the threads")
        << QByteArray(R"({"channels": [{"id": 300}, {"id": 301, "kind": "voice"}]})")
        << QVariantMap{{"channels", QVariantList{300, 301}}};
    QTest::newRow("channels with threads")
        << QByteArray(R"({"channels": [{"id": 300}], "threads": [{"id": 400, "kind": "thread"}]})")
        << QVariantMap{{"channels", QVariantList{300, 400}}};
    QTest::newRow("threads alone change nothing")
        << QByteArray(R"({"threads": []})")
        << QVariantMap{{"channels", QVariantList{300, 301, 302, 304, 303, 400, 401, 402, 403}}};
    QTest::newRow("channels null kept")
        << QByteArray(R"({"channels": null})")
        << QVariantMap{{"channels", QVariantList{300, 301, 302, 304, 303, 400, 401, 402, 403}}};
    QTest::newRow("members refilled")
        << QByteArray(R"({"members": [{"id": 20, "username": "g", "displayName": "G",
                                       "avatarColor": 0}]})")
        << QVariantMap{{"members", QVariantList{20}}, {"voiceStates", QVariantList{10, 11, 12}}};
    QTest::newRow("voice states emptied")
        << QByteArray(R"({"voiceStates": []})")
        << QVariantMap{{"voiceStates", QVariantList{}}, {"members", QVariantList{10, 11, 12}}};
}

void TestModelsGuild::applyDetail()
{
    QFETCH(QByteArray, detail);
    QFETCH(QVariantMap, expected);

    Guild g = Guild::decode(guildJson());
    g.applyDetail(jsonObject(detail));
    const QVariantMap actual = summary(g);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(actual[it.key()], it.value());
    }
}

void TestModelsGuild::malformedDetailChangesNothing_data()
{
    QTest::addColumn<QByteArray>("detail");
    QTest::addColumn<QString>("failKey");

    // Each bad key comes after good ones, which must not be applied either.
    QTest::newRow("not an object") << QByteArray("[]") << "";
    QTest::newRow("name a number") << QByteArray(R"({"roles": [], "name": 5})") << "name";
    QTest::newRow("bad role") << QByteArray(R"({"name": "X", "roles": [{"id": 1}]})")
                              << "roles[0].name";
    QTest::newRow("inviteMaxUses a text")
        << QByteArray(R"({"name": "X", "iconId": null, "inviteMaxUses": "5"})") << "inviteMaxUses";
    QTest::newRow("inviteMaxUses fractional")
        << QByteArray(R"({"name": "X", "inviteMaxUses": 2.5})") << "inviteMaxUses";
    QTest::newRow("bad second channel")
        << QByteArray(R"({"name": "X", "channels": [{"id": 1}, {"id": "2"}]})") << "channels[1].id";
    QTest::newRow("bad thread") << QByteArray(R"({"channels": [], "threads": [{"id": 1.5}]})")
                                << "threads[0].id";
    QTest::newRow("bad voice state") << QByteArray(R"({"members": [], "voiceStates": [{"userId": 1,
                                                 "guildId": 1}]})")
                                     << "voiceStates[0].channelId";
    QTest::newRow("welcomeMessage a list")
        << QByteArray(R"({"settings": {"muted": true}, "welcomeMessage": []})") << "welcomeMessage";
    QTest::newRow("permissions a text")
        << QByteArray(R"({"settings": {"notify": "none"}, "permissions": "1"})") << "permissions";
}

void TestModelsGuild::malformedDetailChangesNothing()
{
    QFETCH(QByteArray, detail);
    QFETCH(QString, failKey);

    Guild g = Guild::decode(guildJson());
    const QVariantMap before = summary(g);
    const ChannelPtr general = g.channel(300);

    const auto error = failureOf([&] { g.applyDetail(jsonValue(detail)); });
    QVERIFY(error);
    QCOMPARE(error->key(), failKey);
    QCOMPARE(summary(g), before);
    QCOMPARE(g.channel(300), general); // the same channel objects, too
}

void TestModelsGuild::channelsIn()
{
    const Guild g = Guild::decode(guildJson());
    // Non-voice first, then position, then id; threads never appear.
    QCOMPARE(idsOf(g.channelsIn(201)), (QList<qint64>{302, 300, 304, 301}));
    QCOMPARE(idsOf(g.channelsIn(std::nullopt)), (QList<qint64>{303}));
    QCOMPARE(idsOf(g.channelsIn(200)), QList<qint64>{});
}

void TestModelsGuild::threads()
{
    const Guild g = Guild::decode(guildJson());
    // A thread without an activity time counts as active now.
    QCOMPARE(idsOf(g.threadsOf(300)), (QList<qint64>{402, 401, 400}));
    QCOMPARE(idsOf(g.threadsOf(302)), (QList<qint64>{403}));
    QCOMPARE(idsOf(g.threadsOf(301)), QList<qint64>{});
    QCOMPARE(g.threadForMessage(880)->id, 400); // the first of two
    QCOMPARE(g.threadForMessage(881)->id, 401);
    QCOMPARE(g.threadForMessage(300), nullptr);
}

void TestModelsGuild::voiceIn()
{
    const Guild g = Guild::decode(guildJson());
    QList<qint64> users;
    for (const VoiceState &state : g.voiceIn(301))
        users.append(state.userId);
    QCOMPARE(users, (QList<qint64>{10, 11}));
    QVERIFY(g.voiceIn(302).isEmpty());
}

void TestModelsGuild::memberRoles_data()
{
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<QList<qint64>>("roles");
    QTest::addColumn<QVariant>("nameColor");

    QTest::newRow("highest coloured role")
        << qint64(10) << QList<qint64>{101, 100, 102} << QVariant(0xFFFF0000u);
    QTest::newRow("one role") << qint64(11) << QList<qint64>{102} << QVariant(0xFF0000FFu);
    QTest::newRow("no roles") << qint64(12) << QList<qint64>{} << QVariant();
    QTest::newRow("not a member") << qint64(99) << QList<qint64>{} << QVariant();
}

void TestModelsGuild::memberRoles()
{
    QFETCH(qint64, userId);
    QFETCH(QList<qint64>, roles);
    QFETCH(QVariant, nameColor);

    const Guild g = Guild::decode(guildJson());
    QList<qint64> ids;
    for (const Role &role : g.memberRoles(userId))
        ids.append(role.id);
    QCOMPARE(ids, roles);
    QCOMPARE(optionalVariant(g.nameColor(userId)), nameColor);
}

void TestModelsGuild::unreadSummary()
{
    Guild g = Guild::decode(guildJson());
    // The list said nothing is unread; the channels know better.
    QVERIFY(!g.hasUnreadSummary);
    QVERIFY(g.hasUnread());
    QCOMPARE(g.mentionCount(), 3); // 2 + 1, the muted channel's mention included

    // Once "news" is read, only the muted channel is unread, which does not count.
    g.channel(302)->lastReadId = 950;
    QVERIFY(!g.hasUnread());
}

// A counter the service sends is held to 0..kMaxCount, whatever number it is, in all three
// places one arrives: a channel, a conversation and a server of the list.
void TestModelsGuild::counters_data()
{
    QTest::addColumn<QByteArray>("number"); // JSON text
    QTest::addColumn<int>("expected");      // -1: the record fails

    QTest::newRow("plain") << QByteArray("12") << 12;
    QTest::newRow("null") << QByteArray("null") << 0;
    QTest::newRow("negative") << QByteArray("-5") << 0;
    QTest::newRow("largest int") << QByteArray("2147483647") << kMaxCount;
    QTest::newRow("2^40") << QByteArray("1099511627776") << kMaxCount;
    QTest::newRow("beyond 64 bits") << QByteArray("1e300") << kMaxCount;
    QTest::newRow("hugely negative") << QByteArray("-1e300") << 0;
    QTest::newRow("the bound itself") << QByteArray("1000000") << kMaxCount;
    QTest::newRow("a text") << QByteArray(R"("7")") << -1;
    QTest::newRow("a fraction") << QByteArray("2.5") << -1;
}

void TestModelsGuild::counters()
{
    QFETCH(QByteArray, number);
    QFETCH(int, expected);
    const QJsonValue value = orvell::test::jsonValue(number);

    const QJsonObject channel{{"id", 1}, {"name", "c"}, {"mentionCount", value}};
    QJsonObject dm = conversation();
    dm.insert(QStringLiteral("unreadCount"), value);
    QJsonObject listed = guildJson();
    listed.remove(QStringLiteral("channels"));
    listed.insert(QStringLiteral("mentionCount"), value);

    if (expected < 0) {
        const auto inChannel = failureOf([&] { Channel::decode(channel); });
        const auto inConversation = failureOf([&] { Channel::decodeConversation(dm); });
        const auto inGuild = failureOf([&] { Guild::decode(listed); });
        QVERIFY(inChannel && inConversation && inGuild);
        QCOMPARE(inChannel->key(), QStringLiteral("mentionCount"));
        QCOMPARE(inConversation->key(), QStringLiteral("unreadCount"));
        QCOMPARE(inGuild->key(), QStringLiteral("mentionCount"));
        return;
    }
    QCOMPARE(Channel::decode(channel).mentionCount, expected);
    QCOMPARE(Channel::decodeConversation(dm).unreadCount, expected);
    const Guild guild = Guild::decode(listed);
    QCOMPARE(guild.mentionCountSummary, expected);
    QCOMPARE(guild.mentionCount(), expected);
}

// A server's mention count sums its channels without overflowing.
void TestModelsGuild::countersSum_data()
{
    QTest::addColumn<QByteArray>("number"); // each channel's mentionCount, as JSON text
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("expected");

    QTest::newRow("two at the largest int") << QByteArray("2147483647") << 2 << 2 * kMaxCount;
    QTest::newRow("many at 2^40 stop at the largest int")
        << QByteArray("1099511627776") << 2200 << std::numeric_limits<int>::max();
    QTest::newRow("negatives count nothing") << QByteArray("-2147483648") << 3 << 0;
}

void TestModelsGuild::countersSum()
{
    QFETCH(QByteArray, number);
    QFETCH(int, channels);
    QFETCH(int, expected);
    QJsonArray list;
    for (int i = 0; i < channels; ++i)
        list.append(QJsonObject{{"id", 1000 + i},
                                {"name", "c"},
                                {"kind", "text"},
                                {"mentionCount", orvell::test::jsonValue(number)}});
    QJsonObject detail = guildJson();
    detail.insert(QStringLiteral("channels"), list);
    detail.remove(QStringLiteral("threads"));
    QCOMPARE(Guild::decode(detail).mentionCount(), expected);
}

QTEST_GUILESS_MAIN(TestModelsGuild)
#include "tst_models_guild.moc"
