/*
 * Checks the REST client in both directions against a service running inside the test process. A
 * table pairs client calls with the request each should produce, and every row is compared with
 * what the service recorded: method, raw path, raw query, body and session header. Then real
 * answers are decoded into records, and forged answers of the wrong shape must fail. One service
 * and one signed-in client, set up before the first test, are shared by the tests, so changes made
 * by the table stay in force: the decoding test expects a status that a row has set and has to run
 * after it.
 */
#include "api/api_client.h"
#include "api/extension_apis.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "records/admin.h"
#include "records/decode.h"
#include "records/guild.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <functional>

using namespace orvell;
using orvell::test::await;
using orvell::test::failureOf;

namespace {

// Used both to seed the demo accounts and to sign in, so the two cannot drift apart. The
// changePassword row sends a different current password.
const QString kPassword = QStringLiteral("test-pass");
// Has the form of a file id, 32 hexadecimal characters, and goes into request bodies as it is. No
// row uploads a file under it, because the table looks at the request and not at the outcome.
const QString kFile = QStringLiteral("0123456789abcdef0123456789abcdef");

// Malformed text gives an empty object rather than an error, so a typing mistake in an expected
// body shows up as a mismatch with what was sent.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Every call of the catalogue: what goes over the wire, checked against what the local service
// recorded, and the answers of the service decoded into records.
class TestApiCatalogue : public QObject {
    Q_OBJECT

    devserver::DevServer *m_server = nullptr;
    // Keeps the base address and the token from initTestCase for the whole run. A row that
    // replaced either would affect all the rows and tests after it.
    ApiClient m_api;

private slots:
    // Qt Test runs this once before the tests and skips them if a check in here fails. The
    // accounts must be seeded before the login, and the service must be running before its address
    // is handed to the client.
    void initTestCase()
    {
        // The test object is the parent and deletes the server at the end, so the pointer needs no
        // cleanup of its own.
        m_server = new devserver::DevServer(this);
        // Set before seeding, so that the low count is already in force for the accounts created
        // there and for the login below.
        m_server->store().passwordRounds = 100; // sign-ins are not what is tested here
        devserver::seedDemo(m_server->store(), kPassword);
        QVERIFY(m_server->start() != 0);
        m_api.setBaseUrl(m_server->baseUrl().toString());
        // The first half of the login's result is the token. The client does not take it over by
        // itself here, so it is set explicitly, and the table later looks for it in the headers.
        m_api.setToken(await(m_api.login("anna", kPassword)).first);
    }

    // Runs the rows one after another on the same client and compares the recorded request with
    // the expected one. The rows do reach the service, so a call that it accepts has a lasting
    // effect, such as the status set to "dnd".
    void requestsOnTheWire()
    {
        using Call = std::function<QCoro::Task<void>(ApiClient &)>;
        // One call and the request it has to produce. The name appears in the failure message,
        // which is how a broken row is found in the table.
        struct Row {
            const char *name;
            Call call;
            QByteArray method;
            // Characters with a meaning in a URL must be escaped inside a segment: the reaction
            // "a/b?c" goes out as "a%2Fb%3Fc", since a bare slash would start another segment and
            // a bare question mark would start the query.
            QString path;  // as sent: percent-encoding kept
            // Compared as text, so the order of parameters counts. In the search row "+" becomes
            // %2B, the space %20 and "&" %26; a bare "&" would end the value early. An argument
            // that was not given leaves its parameter out: "limit=50" without a start,
            // "limit=50&before=1000" with one.
            QString query; // as sent
            // Tells a field left out from a field set to null. Updating just the name sends
            // {"name":"X"} with no iconId, which leaves the icon unmentioned, while clearing the
            // icon sends {"iconId":null}.
            QJsonObject body;
            // Chooses the check: when true the sent body is parsed and compared with the expected
            // object, when false not a single byte of body may have been sent.
            bool hasBody;
        };
        // The service's answers do not matter here (most ids are unknown to it): only the request.
        const auto call = [](auto &&fn) -> Call {
            // Gives calls with different result types the one signature the table needs. A
            // coroutine lambda reads its captures from the closure object, not from its own frame,
            // so the closure must outlive the call; it does, because the row holds it in a
            // std::function until the loop is over.
            return [fn](ApiClient &api) -> QCoro::Task<void> {
                try {
                    // The result is dropped. A refusal by the service arrives as an exception
                    // after the request was recorded, so swallowing it lets the row be checked and
                    // the table go on.
                    co_await fn(api);
                } catch (const std::exception &) {
                }
            };
        };
        // Serves for calls without a body and also as the expected value where an update is called
        // with nothing to change; hasBody tells the two apart.
        const auto none = QJsonObject{};
        // clang-format off
        const std::vector<Row> rows{
            {"me", call([](ApiClient &a) { return a.me(); }), "GET", "/api/me", "", none, false},
            {"guilds", call([](ApiClient &a) { return a.guilds(); }), "GET", "/api/guilds", "", none, false},
            {"guild", call([](ApiClient &a) { return a.guild(11); }), "GET", "/api/guilds/11", "", none, false},
            {"dms", call([](ApiClient &a) { return a.dms(); }), "GET", "/api/dms", "", none, false},
            {"friends", call([](ApiClient &a) { return a.friends(); }), "GET", "/api/friends", "", none, false},
            {"messages newest", call([](ApiClient &a) { return a.messages(7); }), "GET", "/api/channels/7/messages", "limit=50", none, false},
            {"messages before", call([](ApiClient &a) { return a.messages(7, 1000); }), "GET", "/api/channels/7/messages", "limit=50&before=1000", none, false},
            {"ack", call([](ApiClient &a) { return a.ack(7, 99); }), "POST", "/api/channels/7/ack", "", object(R"({"messageId":99})"), true},
            {"voiceToken", call([](ApiClient &a) { return a.voiceToken(7); }), "POST", "/api/channels/7/voice-token", "", none, false},
            {"deleteGuild", call([](ApiClient &a) { return a.deleteGuild(11); }), "DELETE", "/api/guilds/11", "", none, false},
            {"leaveGuild", call([](ApiClient &a) { return a.leaveGuild(11); }), "POST", "/api/guilds/11/leave", "", none, false},
            {"updateGuild name", call([](ApiClient &a) { return a.updateGuild(11, QStringLiteral("X")); }), "PATCH", "/api/guilds/11", "", object(R"({"name":"X"})"), true},
            {"updateGuild clear icon", call([](ApiClient &a) { return a.updateGuild(11, std::nullopt, std::nullopt, true); }), "PATCH", "/api/guilds/11", "", object(R"({"iconId":null})"), true},
            {"updateGuild nothing", call([](ApiClient &a) { return a.updateGuild(11); }), "PATCH", "/api/guilds/11", "", none, true},
            {"updateGuild icon and welcome", call([](ApiClient &a) { return a.updateGuild(11, std::nullopt, kFile, false, QStringLiteral("Привет")); }), "PATCH", "/api/guilds/11", "", QJsonObject{{"iconId", kFile}, {"welcomeMessage", "Привет"}}, true},
            {"guildSettings both", call([](ApiClient &a) { return a.guildSettings(11, true, NotifyLevel::all); }), "PUT", "/api/guilds/11/settings", "", object(R"({"notify":"all","muted":true})"), true},
            {"guildSettings level", call([](ApiClient &a) { return a.guildSettings(11, std::nullopt, NotifyLevel::mentions); }), "PUT", "/api/guilds/11/settings", "", object(R"({"notify":"mentions"})"), true},
            {"regenerateInvite", call([](ApiClient &a) { return a.regenerateInvite(11, 24, 5); }), "POST", "/api/guilds/11/invite", "", object(R"({"expiresInHours":24,"maxUses":5})"), true},
            {"renameChannel", call([](ApiClient &a) { return a.renameChannel(7, QStringLiteral("a")); }), "PATCH", "/api/channels/7", "", object(R"({"name":"a"})"), true},
            {"deleteChannel", call([](ApiClient &a) { return a.deleteChannel(7); }), "DELETE", "/api/channels/7", "", none, false},
            {"channelSettings", call([](ApiClient &a) { return a.channelSettings(7, true); }), "PUT", "/api/channels/7/settings", "", object(R"({"muted":true})"), true},
            {"sendMessage plain", call([](ApiClient &a) { return a.sendMessage(7, QStringLiteral("hi")); }), "POST", "/api/channels/7/messages", "", object(R"({"content":"hi"})"), true},
            {"sendMessage everything", call([](ApiClient &a) { return a.sendMessage(7, QString(), true, {kFile}, true, 5); }), "POST", "/api/channels/7/messages", "", QJsonObject{{"content", ""}, {"replyToId", 5}, {"attachmentIds", QJsonArray{kFile}}, {"compress", true}, {"asFile", true}}, true},
            {"editMessage", call([](ApiClient &a) { return a.editMessage(5, QStringLiteral("x")); }), "PATCH", "/api/messages/5", "", object(R"({"content":"x"})"), true},
            {"deleteMessage", call([](ApiClient &a) { return a.deleteMessage(5); }), "DELETE", "/api/messages/5", "", none, false},
            {"addReaction", call([](ApiClient &a) { return a.addReaction(5, QStringLiteral("👍")); }), "PUT", "/api/messages/5/reactions/%F0%9F%91%8D", "", none, false},
            {"removeReaction with / and ?", call([](ApiClient &a) { return a.removeReaction(5, QStringLiteral("a/b?c")); }), "DELETE", "/api/messages/5/reactions/a%2Fb%3Fc", "", none, false},
            {"invitePreview", call([](ApiClient &a) { return a.invitePreview(QStringLiteral("co de/1")); }), "GET", "/api/invites/co%20de%2F1", "", none, false},
            {"joinByInvite roles", call([](ApiClient &a) { return a.joinByInvite(QStringLiteral("abc"), {1, 2}); }), "POST", "/api/invites/abc", "", object(R"({"roleIds":[1,2]})"), true},
            {"joinByInvite channel", call([](ApiClient &a) { return a.joinByInvite(QStringLiteral("abc"), {}, 7); }), "POST", "/api/invites/abc", "", object(R"({"roleIds":[],"startChannelId":7})"), true},
            {"updateMe", call([](ApiClient &a) { return a.updateMe(QStringLiteral("Аня"), 255); }), "PATCH", "/api/me", "", QJsonObject{{"displayName", "Аня"}, {"avatarColor", 255}}, true},
            {"updateMe clear avatar", call([](ApiClient &a) { return a.updateMe(std::nullopt, std::nullopt, std::nullopt, true); }), "PATCH", "/api/me", "", object(R"({"avatarId":null})"), true},
            {"setStatus clear custom", call([](ApiClient &a) { return SocialApi(a).setStatus(QStringLiteral("dnd"), std::nullopt, true); }), "PATCH", "/api/me", "", object(R"({"status":"dnd","customStatus":null})"), true},
            {"setStatus custom", call([](ApiClient &a) { return SocialApi(a).setStatus(std::nullopt, QStringLiteral("Работаю")); }), "PATCH", "/api/me", "", QJsonObject{{"customStatus", "Работаю"}}, true},
            {"changePassword", call([](ApiClient &a) { return SocialApi(a).changePassword(QStringLiteral("wrong"), QStringLiteral("b")); }), "POST", "/api/me/password", "", object(R"({"currentPassword":"wrong","newPassword":"b"})"), true},
            {"profile", call([](ApiClient &a) { return SocialApi(a).profile(3); }), "GET", "/api/users/3", "", none, false},
            {"createChannelIn voice", call([](ApiClient &a) { return SocialApi(a).createChannelIn(11, QStringLiteral("v"), ChannelKind::voice, 4); }), "POST", "/api/guilds/11/channels", "", object(R"({"name":"v","kind":"voice","categoryId":4})"), true},
            {"createChannelIn text", call([](ApiClient &a) { return SocialApi(a).createChannelIn(11, QStringLiteral("t"), ChannelKind::text); }), "POST", "/api/guilds/11/channels", "", object(R"({"name":"t","kind":"text"})"), true},
            {"createCategory", call([](ApiClient &a) { return SocialApi(a).createCategory(11, QStringLiteral("C")); }), "POST", "/api/guilds/11/categories", "", object(R"({"name":"C"})"), true},
            {"renameCategory", call([](ApiClient &a) { return SocialApi(a).renameCategory(4, QStringLiteral("D")); }), "PATCH", "/api/categories/4", "", object(R"({"name":"D"})"), true},
            {"deleteCategory", call([](ApiClient &a) { return SocialApi(a).deleteCategory(4); }), "DELETE", "/api/categories/4", "", none, false},
            {"updateLayout", call([](ApiClient &a) { return SocialApi(a).updateLayout(11, QList<qint64>{3, 1}, QList<LayoutChannel>{{7, std::nullopt, 0}, {8, 3, 1}}); }), "PUT", "/api/guilds/11/layout", "", object(R"({"categories":[3,1],"channels":[{"id":7,"categoryId":null,"position":0},{"id":8,"categoryId":3,"position":1}]})"), true},
            {"updateLayout nothing", call([](ApiClient &a) { return SocialApi(a).updateLayout(11); }), "PUT", "/api/guilds/11/layout", "", none, true},
            {"search", call([](ApiClient &a) { return SocialApi(a).search(11, QStringLiteral("при+вет &"), 25); }), "GET", "/api/guilds/11/search", "q=%D0%BF%D1%80%D0%B8%2B%D0%B2%D0%B5%D1%82%20%26&offset=25", none, false},
            {"pins", call([](ApiClient &a) { return SocialApi(a).pins(7); }), "GET", "/api/channels/7/pins", "", none, false},
            {"pin", call([](ApiClient &a) { return SocialApi(a).pin(5, true); }), "PUT", "/api/messages/5/pin", "", none, false},
            {"unpin", call([](ApiClient &a) { return SocialApi(a).pin(5, false); }), "DELETE", "/api/messages/5/pin", "", none, false},
            {"openDM", call([](ApiClient &a) { return SocialApi(a).openDM({2, 3}); }), "POST", "/api/dms", "", object(R"({"userIds":[2,3]})"), true},
            {"addGroupMember", call([](ApiClient &a) { return SocialApi(a).addGroupMember(9, 3); }), "PUT", "/api/dms/9/members/3", "", none, false},
            {"leaveGroup", call([](ApiClient &a) { return SocialApi(a).leaveGroup(9); }), "DELETE", "/api/dms/9/members/me", "", none, false},
            {"renameGroup", call([](ApiClient &a) { return SocialApi(a).renameGroup(9, QStringLiteral("G")); }), "PATCH", "/api/dms/9", "", object(R"({"name":"G"})"), true},
            {"addFriend by name", call([](ApiClient &a) { return SocialApi(a).addFriend(QStringLiteral("nobody")); }), "POST", "/api/friends", "", object(R"({"username":"nobody"})"), true},
            {"addFriend by id", call([](ApiClient &a) { return SocialApi(a).addFriend(std::nullopt, 3); }), "POST", "/api/friends", "", object(R"({"userId":3})"), true},
            {"acceptFriend", call([](ApiClient &a) { return SocialApi(a).acceptFriend(3); }), "PUT", "/api/friends/3", "", none, false},
            {"removeFriend", call([](ApiClient &a) { return SocialApi(a).removeFriend(3); }), "DELETE", "/api/friends/3", "", none, false},
            {"createRole", call([](ApiClient &a) { return SocialApi(a).createRole(11, object(R"({"name":"R","permissions":8,"hoist":true})")); }), "POST", "/api/guilds/11/roles", "", object(R"({"name":"R","permissions":8,"hoist":true})"), true},
            {"updateRole", call([](ApiClient &a) { return SocialApi(a).updateRole(6, object(R"({"color":null})")); }), "PATCH", "/api/roles/6", "", object(R"({"color":null})"), true},
            {"deleteRole", call([](ApiClient &a) { return SocialApi(a).deleteRole(6); }), "DELETE", "/api/roles/6", "", none, false},
            {"give role", call([](ApiClient &a) { return SocialApi(a).setMemberRole(6, 3, true); }), "PUT", "/api/roles/6/members/3", "", none, false},
            {"take role", call([](ApiClient &a) { return SocialApi(a).setMemberRole(6, 3, false); }), "DELETE", "/api/roles/6/members/3", "", none, false},
            {"kick", call([](ApiClient &a) { return SocialApi(a).kick(11, 3); }), "POST", "/api/guilds/11/members/3/kick", "", none, false},
            {"ban", call([](ApiClient &a) { return SocialApi(a).ban(11, 3); }), "PUT", "/api/guilds/11/bans/3", "", object(R"({"reason":""})"), true},
            {"unban", call([](ApiClient &a) { return SocialApi(a).unban(11, 3); }), "DELETE", "/api/guilds/11/bans/3", "", none, false},
            {"bans", call([](ApiClient &a) { return SocialApi(a).bans(11); }), "GET", "/api/guilds/11/bans", "", none, false},
            {"createThread from message", call([](ApiClient &a) { return ThreadsApi(a).createThread(7, QStringLiteral("T"), 5); }), "POST", "/api/channels/7/threads", "", object(R"({"name":"T","messageId":5})"), true},
            {"createThread", call([](ApiClient &a) { return ThreadsApi(a).createThread(7, QStringLiteral("T")); }), "POST", "/api/channels/7/threads", "", object(R"({"name":"T"})"), true},
            {"renameThread", call([](ApiClient &a) { return ThreadsApi(a).renameThread(8, QStringLiteral("U")); }), "PATCH", "/api/channels/8", "", object(R"({"name":"U"})"), true},
            {"sendPoll", call([](ApiClient &a) { return ThreadsApi(a).sendPoll(7, QStringLiteral("Q"), {"a", "b"}, true); }), "POST", "/api/channels/7/messages", "", object(R"({"poll":{"question":"Q","options":["a","b"],"multi":true}})"), true},
            {"votePoll", call([](ApiClient &a) { return ThreadsApi(a).votePoll(5, {1, 2}); }), "PUT", "/api/messages/5/poll", "", object(R"({"optionIds":[1,2]})"), true},
            {"closePoll", call([](ApiClient &a) { return ThreadsApi(a).closePoll(5); }), "POST", "/api/messages/5/poll/close", "", none, false},
            {"forward", call([](ApiClient &a) { return ThreadsApi(a).forwardMessage(5, 7, QString()); }), "POST", "/api/messages/5/forward", "", object(R"({"channelId":7})"), true},
            {"forward with text", call([](ApiClient &a) { return ThreadsApi(a).forwardMessage(5, 7, QStringLiteral("c")); }), "POST", "/api/messages/5/forward", "", object(R"({"channelId":7,"content":"c"})"), true},
            {"createEmoji", call([](ApiClient &a) { return EmojiApi(a).createEmoji(11, QStringLiteral("smile"), kFile); }), "POST", "/api/guilds/11/emojis", "", QJsonObject{{"name", "smile"}, {"fileId", kFile}}, true},
            {"renameEmoji", call([](ApiClient &a) { return EmojiApi(a).renameEmoji(4, QStringLiteral("x")); }), "PATCH", "/api/emojis/4", "", object(R"({"name":"x"})"), true},
            {"deleteEmoji", call([](ApiClient &a) { return EmojiApi(a).deleteEmoji(4); }), "DELETE", "/api/emojis/4", "", none, false},
            {"createSticker", call([](ApiClient &a) { return EmojiApi(a).createSticker(11, QStringLiteral("s"), kFile); }), "POST", "/api/guilds/11/stickers", "", QJsonObject{{"name", "s"}, {"fileId", kFile}}, true},
            {"deleteSticker", call([](ApiClient &a) { return EmojiApi(a).deleteSticker(4); }), "DELETE", "/api/stickers/4", "", none, false},
            {"sendSticker", call([](ApiClient &a) { return EmojiApi(a).sendSticker(7, 4, 5); }), "POST", "/api/channels/7/messages", "", object(R"({"stickerId":4,"replyToId":5})"), true},
            {"ackGuild", call([](ApiClient &a) { return ModerationApi(a).ackGuild(11); }), "POST", "/api/guilds/11/ack", "", none, false},
            {"setSlowmode", call([](ApiClient &a) { return ModerationApi(a).setSlowmode(7, 30); }), "PATCH", "/api/channels/7", "", object(R"({"slowmodeSeconds":30})"), true},
            {"audit", call([](ApiClient &a) { return ModerationApi(a).audit(11); }), "GET", "/api/guilds/11/audit", "", none, false},
            {"audit filtered", call([](ApiClient &a) { return ModerationApi(a).audit(11, QStringLiteral("role_"), 1000); }), "GET", "/api/guilds/11/audit", "before=1000&action=role_", none, false},
            {"edits", call([](ApiClient &a) { return ModerationApi(a).edits(5); }), "GET", "/api/messages/5/edits", "", none, false},
            {"createSound", call([](ApiClient &a) { return ModerationApi(a).createSound(11, QStringLiteral("boom"), QStringLiteral("💥"), kFile); }), "POST", "/api/guilds/11/sounds", "", QJsonObject{{"name", "boom"}, {"emoji", "💥"}, {"fileId", kFile}}, true},
            {"createSound without emoji", call([](ApiClient &a) { return ModerationApi(a).createSound(11, QStringLiteral("boom"), std::nullopt, kFile); }), "POST", "/api/guilds/11/sounds", "", QJsonObject{{"name", "boom"}, {"fileId", kFile}}, true},
            {"deleteSound", call([](ApiClient &a) { return ModerationApi(a).deleteSound(4); }), "DELETE", "/api/sounds/4", "", none, false},
            {"playSound", call([](ApiClient &a) { return ModerationApi(a).playSound(4); }), "POST", "/api/sounds/4/play", "", none, false},
        };
        // clang-format on

        for (const Row &row : rows) {
            // Forgets the login and the previous rows, so that the count below belongs to this row
            // alone.
            m_server->clearRequests();
            await(row.call(m_api));
            // Exactly one: zero would mean that the client refused the call before sending, two
            // that it repeated the request or added another. It also guarantees that first() below
            // has an element.
            QVERIFY2(m_server->requests().size() == 1, row.name);
            const auto &sent = m_server->requests().first();
            // The arguments are passed in a single arg() call on purpose. Chained calls would
            // search the text already inserted for place markers, and an escaped path such as
            // "a%2Fb%3Fc" contains "%2" and "%3", which would be replaced.
            const QString where =
                QStringLiteral("%1: %2 %3?%4 %5")
                    .arg(QLatin1String(row.name), QLatin1String(sent.method), sent.rawPath,
                         sent.rawQuery, QString::fromUtf8(sent.body));
            QVERIFY2(sent.method == row.method, qPrintable(where));
            // The raw path is used because a decoded one would hide a missing escape: "a%2Fb" and
            // "a/b" look the same once decoded.
            QVERIFY2(sent.rawPath == row.path, qPrintable(where));
            QVERIFY2(sent.rawQuery == row.query, qPrintable(where));
            // Parsed objects are compared, so neither the order of the keys nor the spacing
            // matters, while a missing, additional or differently typed field does.
            if (row.hasBody)
                QVERIFY2(QJsonDocument::fromJson(sent.body).object() == row.body,
                         qPrintable(where));
            else
                QVERIFY2(sent.body.isEmpty(), qPrintable(where));
            // Becomes true as soon as one header matches and stays true whatever headers follow.
            bool authorized = false;
            // HTTP header names are case-insensitive, so the name is compared that way. The value
            // must be exact: the word Bearer, one space and the token the client holds at this
            // moment.
            for (const auto &[key, value] : sent.headers)
                authorized |= key.compare("authorization", Qt::CaseInsensitive) == 0 &&
                              value == "Bearer " + m_api.token()->toUtf8();
            // Applies to every row, including the invite preview, so a new call that forgets the
            // session fails here.
            QVERIFY2(authorized, qPrintable(where));
        }
    }

    // The client's decoders and the service's answers agree on every shape.
    void answersDecode()
    {
        // The count is that of the demo data, so it also shows that the calls of the table neither
        // added a guild to this account nor took one away.
        const QList<Guild> guilds = await(m_api.guilds());
        QCOMPARE(guilds.size(), 2);
        // A copy, because the list is const and applyDetail below changes the record in place.
        Guild club = guilds.first();
        // The list answer carries no channels, and the record keeps that as unset. This differs
        // from a guild whose channels are known to be none.
        QVERIFY(!club.channels);
        // Fills the same record from the answer for a single guild, after which the channels are
        // set and the members are present.
        club.applyDetail(await(m_api.guild(club.id)));
        QVERIFY(club.channels && !club.channels->isEmpty());
        QVERIFY(!club.members.empty());

        // Both stay null until the loop finds a match, which the check after it turns into a
        // failure.
        ChannelPtr lobby;
        ChannelPtr voiceRoom;
        for (const ChannelPtr &channel : *club.channels) {
            // The text channel is found by its demo name, the voice channel by its kind. The two
            // tests are independent, and if several channels fit, the last one is kept.
            if (channel->name == QStringLiteral("общий"))
                lobby = channel;
            if (channel->kind == ChannelKind::voice)
                voiceRoom = channel;
        }
        // Ends the test before either pointer is used below, so a change of the demo data gives a
        // failed check and not a crash.
        QVERIFY(lobby && voiceRoom);
        const QList<Message> newest = await(m_api.messages(lobby->id));
        // A full page: 50 is the limit the client sends when none is given, as the "messages
        // newest" row shows.
        QCOMPARE(newest.size(), 50);
        // Within a page the messages run from oldest to newest, so first() is the one to continue
        // from when going back.
        QVERIFY(newest.first().id < newest.last().id);
        // Asks for what precedes the oldest message in hand. If the first page held ids 151 to
        // 200, this would ask for those before 151 and expect the page to end at 150 at the
        // latest. The strict comparison below rules out an overlap, and the full page needs at
        // least 100 messages in the channel.
        const QList<Message> older = await(m_api.messages(lobby->id, newest.first().id));
        QCOMPARE(older.size(), 50);
        QVERIFY(older.last().id < newest.first().id);

        QCOMPARE(await(m_api.dms()).size(), 2);
        QVERIFY(await(m_api.friends()).size() >= 4);
        // Comes from the "setStatus clear custom" row. The "setStatus custom" row after it sends
        // no status field, so the value survives until here.
        QCOMPARE(await(m_api.myStatus()), QStringLiteral("dnd")); // set on the wire above
        // The code is taken from the guild record, so this also checks that the record has decoded
        // it correctly: a wrong code would not lead back to the same guild.
        const InvitePreview invite = await(m_api.invitePreview(club.inviteCode));
        QCOMPARE(invite.name, club.name);
        // The result is not looked at: await rethrows what the call throws, so an answer that does
        // not decode ends the test here. The audit call below works the same way.
        await(SocialApi(m_api).pins(lobby->id));
        const SearchPage found =
            await(SocialApi(m_api).search(club.id, QStringLiteral("привет"), 0));
        // The total counts the matches as a whole and the list holds one page of them, so the
        // total may be larger but not smaller.
        QVERIFY(found.total >= found.messages.size());
        await(ModerationApi(m_api).audit(club.id));
        const Message sent = await(m_api.sendMessage(lobby->id, QStringLiteral("Проверка связи")));
        QCOMPARE(sent.content, QStringLiteral("Проверка связи"));
        // The answer to an edit is the message itself with its new text, so the caller needs no
        // second request.
        QCOMPARE(await(m_api.editMessage(sent.id, QStringLiteral("Исправлено"))).content,
                 QStringLiteral("Исправлено"));
        // The message has had two texts but was edited once, and the history has one entry: it
        // counts edits, not versions.
        QCOMPARE(await(ModerationApi(m_api).edits(sent.id)).size(), 1);
        // Asks for the channel whose kind is voice, not the lobby, and requires both an address
        // and a token, as a connection needs the two together.
        const VoiceToken voice = await(m_api.voiceToken(voiceRoom->id));
        QVERIFY(!voice.url.isEmpty() && !voice.token.isEmpty());
    }

    // A list answer of the wrong shape fails the call instead of giving an empty list.
    void wrongShapesFail()
    {
        // The right elements under the right name, but wrapped in an object where a bare list is
        // expected.
        devserver::FaultRule notAList;
        notAList.path = QRegularExpression("^/api/friends$");
        // A successful status, so that the call gets as far as decoding and does not fail for the
        // status.
        notAList.status = 200;
        notAList.body = R"({"friends":[]})";
        m_server->addFault(notAList);
        // Names the decoder's exception type: a network or status failure would be a different one
        // and not count.
        QVERIFY(failureOf<DecodeError>(m_api.friends()));

        // The outer shape is right this time and the element is wrong, a number instead of an
        // object. The decoder must not skip it and return a shorter list. The rule has a path of
        // its own, so the one above cannot answer this request.
        devserver::FaultRule badElement;
        badElement.path = QRegularExpression("^/api/dms$");
        badElement.status = 200;
        badElement.body = "[42]";
        m_server->addFault(badElement);
        QVERIFY(failureOf<DecodeError>(m_api.dms()));
    }
};

// Runs on a QCoreApplication: the network code gets its event loop, and no display is needed.
QTEST_GUILESS_MAIN(TestApiCatalogue)
#include "tst_api_catalogue.moc"
