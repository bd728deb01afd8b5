// Records of the service other than servers and channels: the strict field readers, users,
// attachments, messages and their parts, audit entries and invite previews.
#include "json_fixtures.h"
#include "records/admin.h"
#include "records/decode.h"
#include "records/enums.h"
#include "records/message.h"
#include "records/user.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <functional>

using namespace orvell;

// Declared ahead of the JSON fixtures: moc loses its way in some raw string literals.
class TestModels : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta-object. A slot ending in _data fills the table
    // for its namesake, which then runs once per row; a slot without such a partner runs once.
    void integers_data();
    void integers();
    void narrowIntegerOutOfRange();
    void flags_data();
    void flags();
    void texts();
    void times_data();
    void times();

    // These share the JSON fixtures below. The first checks decoded values; the mutations change
    // one place in a fixture and check whether decoding fails and which key it blames.
    void fixturesDecode();
    void mutations_data();
    void mutations();
    void notAnObject();

    void presence_data();
    void presence();
    void wireEnums();
    void permissions();
    void initials_data();
    void initials();
    void userColor();

    // From here on the checks concern values derived from decoded records, such as what kind of
    // media an attachment is or who voted in a poll.
    void waveform_data();
    void waveform();
    void attachmentKinds_data();
    void attachmentKinds();
    void attachmentLabel_data();
    void attachmentLabel();
    void poll();
    void customEmoji_data();
    void customEmoji();
    void soundAttachment();
};

namespace {

using orvell::test::jsonObject;
using orvell::test::jsonValue;

// Sets (or, with an undefined value, removes) the value at a dotted path of nested objects.
QJsonObject withValue(QJsonObject object, const QString &path, const QJsonValue &value)
{
    // Only the first dot splits the path; the rest is handled by the recursive call. Thus
    // "author.avatarColor" becomes the head "author" and the path "avatarColor".
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        // An undefined value stands for removal because it cannot occur in parsed JSON, whereas
        // null can and must remain insertable.
        if (value.isUndefined())
            object.remove(path);
        else
            object.insert(path, value);
        return object;
    }
    const QString head = path.left(dot);
    // Nested objects are copies, so the changed one has to be written back. A head that is missing
    // or not an object reads as an empty object, which means a mistyped path adds keys and raises
    // no error. List elements cannot be addressed, so a list is replaced as a whole.
    object.insert(head, withValue(object.value(head).toObject(), path.mid(dot + 1), value));
    return object;
}

// Returns the decoding error, or none when the call succeeds. Only DecodeError is caught; another
// exception leaves the function and is not mistaken for an expected refusal.
std::optional<DecodeError> failureOf(const std::function<void()> &decode)
{
    try {
        decode();
    } catch (const DecodeError &error) {
        // The error is copied into the result, so it can be examined after the handler has ended.
        return error;
    }
    return std::nullopt;
}

// Also merged into the member objects of the presence test, which need a complete set of user
// fields to decode.
const char *const kUser = R"({"id": 7, "username": "anna", "displayName": "Анна Петрова",
    "avatarColor": 5793266, "avatarId": "0123456789abcdef0123456789abcdef",
    "customStatus": "на связи"})";

// The base for the waveform rows and the attachment mutations. The null kind and the false asFile
// make it an ordinary video and not a round note or a plain file.
const char *const kAttachment = R"({"id": "00112233445566778899aabbccddeeff",
    "filename": "cat.mp4", "contentType": "video/mp4", "size": 1048576, "width": 640,
    "height": 480, "kind": null, "durationMs": 12000, "waveform": "AAp/", "asFile": false})";

// Fills in nearly every part a message can have, so that a mutation can reach each by path. The id
// is 2^53 + 1, which a double cannot hold: it survives only if it is read as a 64-bit integer
// throughout.
const char *const kMessage = R"({
    "id": 9007199254740993, "channelId": 300,
    "author": {"id": 7, "username": "anna", "displayName": "Анна", "avatarColor": 255},
    "content": "привет <@8>", "createdAt": "2024-05-01T10:00:00.250Z",
    "editedAt": "2024-05-01T11:00:00+02:00", "pinnedAt": null,
    "sticker": {"id": 50, "guildId": 1, "name": "cat", "fileId": "ffeeddccbbaa99887766554433221100",
                "animated": true},
    "replyTo": {"id": 899, "author": {"id": 8, "username": "boris", "displayName": "Борис",
                "avatarColor": 0}, "content": "вопрос"},
    "attachments": [{"id": "00112233445566778899aabbccddeeff", "filename": "a.ogg",
                     "contentType": "audio/ogg", "size": 10, "kind": "voice", "durationMs": 900}],
    "reactions": [{"emoji": "👍", "userIds": [7, 8]}],
    "embeds": [{"url": "https://example.org", "title": "Пример", "description": null,
                "image": {"id": "00112233445566778899aabbccddeeff", "filename": "p.png",
                          "contentType": "image/png", "size": 5, "width": 10, "height": 10}}],
    "mentions": [8],
    "poll": {"question": "Когда?", "multi": true, "closed": false,
             "options": [{"id": 1, "text": "Сейчас", "userIds": [7]},
                         {"id": 2, "text": "Потом", "userIds": [7, 8]}]},
    "forwarded": {"messageId": 700, "channelId": 301, "guildId": 1, "channelName": "общий",
                  "author": {"id": 9, "username": "vera", "displayName": "Вера", "avatarColor": 1},
                  "content": null, "createdAt": "2024-04-30T09:00:00Z"},
    "thread": {"id": 400, "guildId": 1, "name": "Обсуждение", "kind": "thread", "parentId": 300,
               "starterMessageId": 9007199254740993, "messageCount": 4}
})";

// Has an actor and non-empty details; the decoding test later replaces both to check the sparse
// form.
const char *const kAudit = R"({"id": 5, "action": "channel_create",
    "actor": {"id": 7, "username": "anna", "displayName": "Анна", "avatarColor": 1},
    "targetType": "channel", "targetId": 300, "targetName": "общий",
    "details": {"kind": "text"}, "createdAt": "2024-05-01T10:00:00Z"})";

// The channel entry holds just an id and a name, so a preview must decode without the other
// channel fields.
const char *const kInvite = R"({"guildId": 1, "name": "Клуб", "memberCount": 12,
    "welcomeMessage": null,
    "roles": [{"id": 100, "guildId": 1, "name": "Игрок", "color": null, "position": 1,
               "permissions": 0, "selfAssignable": true}],
    "channels": [{"id": 300, "name": "общий"}]})";

// Pairs a JSON text that must decode with the call that decodes it. The decoded record is thrown
// away, since the users of this table only ask whether the call throws.
struct RecordKind {
    const char *fixture;
    std::function<void(const QJsonValue &)> decode;
};

const QHash<QString, RecordKind> &recordKinds()
{
    // Built once, on first use. The keys are the names used in the record column of the mutations,
    // and a new record type added here is also covered by notAnObject. A member carries the user's
    // fields beside its own, while a friend nests them under "user", which changes the key an
    // error reports.
    static const QHash<QString, RecordKind> kinds{
        {"user", {kUser, [](const QJsonValue &v) { User::decode(v); }}},
        {"member",
         {R"({"id": 7, "username": "anna", "displayName": "Анна", "avatarColor": 1,
              "presence": "idle", "roleIds": [100]})",
          [](const QJsonValue &v) { Member::decode(v); }}},
        {"friend",
         {R"({"user": {"id": 7, "username": "anna", "displayName": "Анна", "avatarColor": 1},
              "status": "incoming", "presence": "dnd"})",
          [](const QJsonValue &v) { Friend::decode(v); }}},
        {"role",
         {R"({"id": 100, "guildId": 1, "name": "Модератор", "color": 16711680, "position": 2,
              "permissions": 32, "hoist": true, "selfAssignable": false})",
          [](const QJsonValue &v) { Role::decode(v); }}},
        {"category",
         {R"({"id": 200, "guildId": 1, "name": "Текст", "position": 1})",
          [](const QJsonValue &v) { Category::decode(v); }}},
        {"emoji",
         {R"({"id": 60, "guildId": 1, "name": "party", "fileId": "00112233445566778899aabbccddeeff",
              "animated": false})",
          [](const QJsonValue &v) { GuildEmoji::decode(v); }}},
        {"sticker",
         {R"({"id": 50, "name": "cat", "fileId": "00112233445566778899aabbccddeeff"})",
          [](const QJsonValue &v) { Sticker::decode(v); }}},
        {"sound",
         {R"({"id": 70, "guildId": 1, "name": "бум", "emoji": "💥",
              "fileId": "00112233445566778899aabbccddeeff", "durationMs": 1500})",
          [](const QJsonValue &v) { GuildSound::decode(v); }}},
        {"voiceState",
         {R"({"userId": 7, "guildId": 0, "channelId": 500, "muted": true, "deafened": false})",
          [](const QJsonValue &v) { VoiceState::decode(v); }}},
        {"attachment", {kAttachment, [](const QJsonValue &v) { Attachment::decode(v); }}},
        {"message", {kMessage, [](const QJsonValue &v) { Message::decode(v); }}},
        {"audit", {kAudit, [](const QJsonValue &v) { AuditEntry::decode(v); }}},
        {"invite", {kInvite, [](const QJsonValue &v) { InvitePreview::decode(v); }}},
    };
    return kinds;
}

} // namespace

void TestModels::integers_data()
{
    // Holds JSON source text and not a C++ number, so the row tests the whole way from the parser
    // to the field reader.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("whole") << QByteArray("42") << true << qint64(42);
    QTest::newRow("negative") << QByteArray("-3") << true << qint64(-3);
    QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
    // A real with no fractional part counts as an integer: the value matters, not the spelling.
    QTest::newRow("whole real") << QByteArray("3.0") << true << qint64(3);
    // 9007199254740993 is 2^53 + 1. A detour through double would turn it into 9007199254740992.
    QTest::newRow("above 2^53 keeps every digit")
        << QByteArray("9007199254740993") << true << qint64(9007199254740993);
    QTest::newRow("fraction") << QByteArray("1.5") << false << qint64(0);
    QTest::newRow("small fraction") << QByteArray("0.25") << false << qint64(0);
    // The largest 64-bit signed value is about 9.22e18, so 1e19 must be refused and not wrapped or
    // clipped.
    QTest::newRow("beyond 64 bits") << QByteArray("1e19") << false << qint64(0);
    // Numbers in quotes are not converted, and neither are flags or one-element lists.
    QTest::newRow("text") << QByteArray("\"42\"") << false << qint64(0);
    QTest::newRow("flag") << QByteArray("true") << false << qint64(0);
    QTest::newRow("null") << QByteArray("null") << false << qint64(0);
    QTest::newRow("list") << QByteArray("[1]") << false << qint64(0);
}

void TestModels::integers()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QFETCH(qint64, expected);

    const QJsonObject object{{"n", jsonValue(value)}};
    qint64 result = 0;
    // The result is assigned inside the lambda, so it keeps its initial 0 when the reader throws;
    // it is compared only in valid rows.
    const auto error = failureOf([&] { result = field::integer(object, "n"); });
    QCOMPARE(!error.has_value(), valid);
    if (valid)
        QCOMPARE(result, expected);
    else
        QCOMPARE(error->key(), QStringLiteral("n"));

    // Optional and defaulted forms read null as none, and are as strict about the rest.
    if (value == "null") {
        // Null gives none in the optional form and the supplied 7 in the defaulted one. An absent
        // key is treated like null, as the empty object shows.
        QCOMPARE(field::optionalInteger(object, "n"), std::nullopt);
        QCOMPARE(field::integerOr<int>(object, "n", 7), 7);
        QCOMPARE(field::integerOr<int>(QJsonObject(), "n", 7), 7);
    } else {
        // Leniency ends at null: a value that is present but wrong, such as 1.5 or "42", still
        // throws.
        QCOMPARE(!failureOf([&] { field::optionalInteger(object, "n"); }).has_value(), valid);
        // The 64-bit form is needed here, because the row with 2^53 + 1 would not fit an int and
        // would fail for another reason.
        QCOMPARE(!failureOf([&] { field::integerOr<qint64>(object, "n", 0); }).has_value(), valid);
    }
}

void TestModels::narrowIntegerOutOfRange()
{
    // 3,000,000,000 is above the int limit of 2,147,483,647 but well within 64 bits.
    const QJsonObject object{{"position", qint64(3'000'000'000)}};
    // The range check belongs to the requested type: the same value fails as int and, below, reads
    // correctly with the default type. Without it the position would silently become a different
    // number.
    const auto error = failureOf([&] { field::integer<int>(object, "position"); });
    QVERIFY(error);
    QCOMPARE(error->key(), QStringLiteral("position"));
    QCOMPARE(field::integer(object, "position"), qint64(3'000'000'000));
}

// This reader has no failing rows. Only a JSON true gives true; texts, numbers, null and a missing
// key read as false.
void TestModels::flags_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("text true") << QByteArray("\"true\"") << false;
    QTest::newRow("one") << QByteArray("1") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("absent") << QByteArray() << false;
}

void TestModels::flags()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    // An empty column means that the key is left out, which differs from a JSON null.
    const QJsonObject object =
        value.isEmpty() ? QJsonObject() : QJsonObject{{"muted", jsonValue(value)}};
    QCOMPARE(field::flag(object, "muted"), expected);
}

void TestModels::texts()
{
    // One key for each case: a text, a null and a value of the wrong type. The key "absent" is
    // deliberately not in the object.
    const QJsonObject object{{"s", "x"}, {"null", QJsonValue::Null}, {"n", 5}};
    QCOMPARE(field::text(object, "s"), QStringLiteral("x"));
    QCOMPARE(field::optionalText(object, "null"), std::nullopt);
    QCOMPARE(field::optionalText(object, "absent"), std::nullopt);
    QCOMPARE(field::textOr(object, "null", QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(field::textOr(object, "absent"), QString());
    // The required form refuses all three. The key is passed as the failure message, so a failed
    // check tells which one was accepted.
    for (const char *key : {"null", "absent", "n"})
        QVERIFY2(failureOf([&] { field::text(object, key); }), key);
    // The lenient forms accept null and absence, but a number in place of a text is still an error
    // that names its key.
    QCOMPARE(failureOf([&] { field::optionalText(object, "n"); })->key(), QStringLiteral("n"));
    QCOMPARE(failureOf([&] { field::textOr(object, "n"); })->key(), QStringLiteral("n"));
}

void TestModels::times_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QDateTime>("expected"); // invalid: must fail

    // The instant that several rows below write in different ways.
    const QDateTime utc(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    QTest::newRow("utc") << QByteArray("\"2024-05-01T10:00:00Z\"") << utc;
    QTest::newRow("milliseconds") << QByteArray("\"2024-05-01T10:00:00.250Z\"")
                                  << utc.addMSecs(250);
    // 12:00 at two hours ahead of UTC is 10:00 UTC.
    QTest::newRow("offset") << QByteArray("\"2024-05-01T12:00:00+02:00\"") << utc;
    // A negative offset is added back: 07:30 plus 2:30 is 10:00 UTC.
    QTest::newRow("negative offset") << QByteArray("\"2024-05-01T07:30:00.000-02:30\"") << utc;
    // The digits are a decimal fraction, so .5 means 500 milliseconds and not 5.
    QTest::newRow("one-digit fraction")
        << QByteArray("\"2024-05-01T10:00:00.5Z\"") << utc.addMSecs(500);
    // The expected value is built without a zone, so it is local time too and the row holds in
    // whatever zone the test runs.
    QTest::newRow("no zone: local time")
        << QByteArray("\"2024-05-01T10:00:00\"") << QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    QTest::newRow("leap day") << QByteArray("\"2024-02-29T23:59:59.999Z\"")
                              << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC);
    // 2023 is not a leap year. The date is refused and not rolled over to the first of March.
    QTest::newRow("no such day") << QByteArray("\"2023-02-29T10:00:00Z\"") << QDateTime();
    QTest::newRow("minute 60") << QByteArray("\"2024-05-01T10:60:00Z\"") << QDateTime();
    QTest::newRow("trailing text") << QByteArray("\"2024-05-01T10:00:00Zz\"") << QDateTime();
    QTest::newRow("not a time") << QByteArray("\"вчера\"") << QDateTime();
    QTest::newRow("number") << QByteArray("1714557600") << QDateTime();
    QTest::newRow("null") << QByteArray("null") << QDateTime();
}

void TestModels::times()
{
    QFETCH(QByteArray, value);
    QFETCH(QDateTime, expected);
    const QJsonObject object{{"at", jsonValue(value)}};

    QDateTime result;
    const auto error = failureOf([&] { result = field::time(object, "at"); });
    // An invalid expected time marks a row that must fail, so validity and the absence of an error
    // have to agree.
    QCOMPARE(!error.has_value(), expected.isValid());
    if (!expected.isValid()) {
        QCOMPARE(error->key(), QStringLiteral("at"));
        return;
    }
    QCOMPARE(result, expected);
    // Comparing two QDateTime values compares instants only, so the check above would pass for a
    // result left in UTC. This line and the next require the result to be in the system's zone.
    QCOMPARE(result.offsetFromUtc(), expected.toLocalTime().offsetFromUtc());
    QCOMPARE(result.timeZone(), QTimeZone::systemTimeZone());
}

void TestModels::fixturesDecode()
{
    const User user = User::decode(jsonObject(kUser));
    QCOMPARE(user.id, 7);
    QCOMPARE(user.username, QStringLiteral("anna"));
    QCOMPARE(user.displayName, QStringLiteral("Анна Петрова"));
    QCOMPARE(user.avatarColor, 5793266);
    QCOMPARE(user.avatarId, QStringLiteral("0123456789abcdef0123456789abcdef"));
    QCOMPARE(user.customStatus, QStringLiteral("на связи"));

    // The table entry is only needed for its pointer, which refers to a string literal and stays
    // valid afterwards.
    const Member member = Member::decode(jsonObject(recordKinds()["member"].fixture));
    QCOMPARE(member.user.id, 7);
    QCOMPARE(member.presence, Presence::idle);
    QCOMPARE(member.roleIds, QList<qint64>{100});

    const Friend buddy = Friend::decode(jsonObject(recordKinds()["friend"].fixture));
    QCOMPARE(buddy.user.displayName, QStringLiteral("Анна"));
    QCOMPARE(buddy.status, QStringLiteral("incoming"));
    QCOMPARE(buddy.presence, Presence::dnd);

    const Role role = Role::decode(jsonObject(recordKinds()["role"].fixture));
    // 16711680 is 0xFF0000. The stored colour has no alpha; displayColor adds the opaque byte.
    QCOMPARE(role.color, 0xFF0000);
    QCOMPARE(role.displayColor(), 0xFFFF0000u);
    QCOMPARE(role.position, 2);
    QCOMPARE(role.permissions, 32);
    QVERIFY(role.hoist);
    QVERIFY(!role.selfAssignable);

    const GuildSound sound = GuildSound::decode(jsonObject(recordKinds()["sound"].fixture));
    QCOMPARE(sound.emoji, QStringLiteral("💥"));
    QCOMPARE(sound.durationMs, 1500);

    // The fixture has guildId 0, so zero must be accepted although a missing guildId is an error.
    const VoiceState state = VoiceState::decode(jsonObject(recordKinds()["voiceState"].fixture));
    QCOMPARE(state.channelId, 500);
    QVERIFY(state.muted);
    QVERIFY(!state.deafened);

    const Attachment attachment = Attachment::decode(jsonObject(kAttachment));
    QCOMPARE(attachment.size, 1048576);
    QCOMPARE(attachment.width, 640);
    // A JSON null gives no kind at all, which differs from an empty text.
    QCOMPARE(attachment.kind, std::nullopt);
    QCOMPARE(attachment.durationMs, 12000);
    // The length is given explicitly because the first byte is zero and would otherwise end the
    // string at once.
    QCOMPARE(attachment.waveform, QByteArray("\x00\x0a\x7f", 3));

    const Message m = Message::decode(jsonObject(kMessage));
    QCOMPARE(m.id, 9007199254740993);
    QCOMPARE(m.author.displayName, QStringLiteral("Анна"));
    QCOMPARE(m.createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 250), Qt::UTC));
    // 11:00 at two hours ahead of UTC is 09:00 UTC.
    QCOMPARE(m.editedAt, QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC));
    QCOMPARE(m.pinnedAt, std::nullopt);
    QVERIFY(m.sticker && m.sticker->animated);
    QCOMPARE(m.replyTo->author.username, QStringLiteral("boris"));
    QCOMPARE(m.replyTo->content, QStringLiteral("вопрос"));
    // value(0) returns a default element when the list is empty, so a list that was lost in
    // decoding fails the check and does not cause an out-of-range access.
    QVERIFY(m.attachments.value(0).isVoice());
    QCOMPARE(m.reactions.value(0).userIds, (QList<qint64>{7, 8}));
    QCOMPARE(m.embeds.value(0).title, QStringLiteral("Пример"));
    QCOMPARE(m.embeds.value(0).description, std::nullopt);
    QCOMPARE(m.embeds.value(0).image->width, 10);
    QVERIFY(m.mentionsUser(8));
    // The author, 7, is not in the mentions list and so does not count as mentioned.
    QVERIFY(!m.mentionsUser(7));
    QCOMPARE(m.poll->options.size(), 2);
    QVERIFY(m.poll->multi);
    QCOMPARE(m.forwarded->channelName, QStringLiteral("общий"));
    QCOMPARE(m.forwarded->content, QString()); // null gives the empty text
    // The forwarded part of the fixture has no sticker key, and absence reads as none.
    QCOMPARE(m.forwarded->sticker, std::nullopt);
    // QVERIFY leaves the test on failure, so the thread is known to be present before the lines
    // below dereference it.
    QVERIFY(m.thread);
    QCOMPARE(m.thread->kind, ChannelKind::thread);
    QCOMPARE(m.thread->parentId, 300);
    QCOMPARE(m.thread->messageCount, 4);

    const AuditEntry entry = AuditEntry::decode(jsonObject(kAudit));
    QCOMPARE(entry.actor->username, QStringLiteral("anna"));
    QCOMPARE(entry.targetName, QStringLiteral("общий"));
    QCOMPARE(entry.details.value("kind").toString(), QStringLiteral("text"));
    // The inner call sets the actor to null, the outer one replaces the details object with a
    // text. Both are tolerated: the actor becomes none and the details become empty.
    const AuditEntry bare = AuditEntry::decode(
        withValue(withValue(jsonObject(kAudit), "actor", QJsonValue::Null), "details", "x"));
    QCOMPARE(bare.actor, std::nullopt);
    QVERIFY(bare.details.isEmpty());

    const InvitePreview invite = InvitePreview::decode(jsonObject(kInvite));
    QCOMPARE(invite.memberCount, 12);
    // A null welcome message is read as an empty text and not as an error.
    QCOMPARE(invite.welcomeMessage, QString());
    QVERIFY(invite.roles.value(0).selfAssignable);
    QCOMPARE(invite.channels.value(0).name, QStringLiteral("общий"));
}

void TestModels::mutations_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value"); // empty: remove the key
    QTest::addColumn<QString>("failKey");  // empty: must still decode

    // Value stays a byte array because some rows contain an emoji in UTF-8, which the Latin-1
    // conversion used for the other columns would garble.
    const auto row = [](const char *name, const char *record, const char *path, const char *value,
                        const char *failKey) {
        QTest::newRow(name) << QString::fromLatin1(record) << QString::fromLatin1(path)
                            << QByteArray(value) << QString::fromLatin1(failKey);
    };
    // An empty value removes the key, so a JSON empty text has to be written with its quotes, as
    // in the row "message empty content".
    row("user without avatarColor", "user", "avatarColor", "", "avatarColor");
    row("user id as text", "user", "id", "\"7\"", "id");
    row("user id fractional", "user", "id", "7.5", "id");
    row("user avatarId a number", "user", "avatarId", "5", "avatarId");
    row("user avatarId null", "user", "avatarId", "null", "");
    row("user without customStatus", "user", "customStatus", "", "");
    row("member roleIds absent", "member", "roleIds", "", "");
    // List positions count from zero and appear in brackets, so the error points at the second
    // role id.
    row("member roleIds with a text", "member", "roleIds", "[1, \"2\"]", "roleIds[1]");
    // The user's fields lie directly in the member object, so the key has no "user." in front; the
    // friend rows below do have it.
    row("member missing user field", "member", "username", "", "username");
    row("friend without user", "friend", "user", "", "user");
    row("friend user incomplete", "friend", "user.avatarColor", "", "user.avatarColor");
    row("role without guildId", "role", "guildId", "", "guildId");
    row("role guildId a text", "role", "guildId", "\"1\"", "guildId");
    row("role without position", "role", "position", "", "position");
    row("role without permissions", "role", "permissions", "", "permissions");
    // A null colour is allowed for a role, whereas a user must have an avatarColor.
    row("role color null", "role", "color", "null", "");
    row("category without guildId", "category", "guildId", "", "guildId");
    row("category without position", "category", "position", "", "position");
    row("emoji without guildId", "emoji", "guildId", "", "guildId");
    row("emoji without fileId", "emoji", "fileId", "", "fileId");
    // The sticker fixture has no guildId, so this row adds one. The key may be missing, but if
    // present it must be a number.
    row("sticker guildId a text", "sticker", "guildId", "\"1\"", "guildId");
    row("sound without durationMs", "sound", "durationMs", "", "");
    // Unlike an emoji, a sound may lack its guildId.
    row("sound without guildId", "sound", "guildId", "", "");
    row("voice state without guildId", "voiceState", "guildId", "", "guildId");
    row("attachment without size", "attachment", "size", "", "size");
    row("attachment size fractional", "attachment", "size", "10.5", "size");
    row("attachment width a text", "attachment", "width", "\"640\"", "width");
    row("attachment kind a number", "attachment", "kind", "1", "kind");
    // A waveform that cannot be decoded must not cost the whole attachment; the waveform test
    // checks that it comes out empty.
    row("attachment waveform undecodable", "attachment", "waveform", "\"%%%\"", "");
    row("message without content", "message", "content", "", "content");
    row("message empty content", "message", "content", "\"\"", "");
    row("message without createdAt", "message", "createdAt", "", "createdAt");
    row("message createdAt garbage", "message", "createdAt", "\"soon\"", "createdAt");
    row("message editedAt a number", "message", "editedAt", "5", "editedAt");
    row("message author incomplete", "message", "author.avatarColor", "", "author.avatarColor");
    // An object in place of a list is an error, while a null list, tested a few rows below, is
    // accepted.
    row("message attachments not a list", "message", "attachments", "{}", "attachments");
    row("message attachment not an object", "message", "attachments", "[5]", "attachments[0]");
    // The first attachment is complete and the second lacks its size, so the reported index must
    // be 1. A reader that always reported the first position would fail here.
    row("message attachment without size", "message", "attachments",
        R"([{"id": "a", "filename": "f", "contentType": "x/y", "size": 1},
            {"id": "a", "filename": "f", "contentType": "x/y"}])",
        "attachments[1].size");
    row("message attachments null", "message", "attachments", "null", "");
    row("message reaction without userIds", "message", "reactions", R"([{"emoji": "👍"}])",
        "reactions[0].userIds");
    row("message mentions with a real", "message", "mentions", "[1.5]", "mentions[0]");
    // The path replaces the entire options list, since withValue cannot step into a list.
    row("message poll option without id", "message", "poll.options", R"([{"text": "a"}])",
        "poll.options[0].id");
    row("message reply without content", "message", "replyTo.content", "", "replyTo.content");
    // Errors from nested records carry the outer key in front, which shows which of several
    // channel ids was missing.
    row("message forwarded without channelId", "message", "forwarded.channelId", "",
        "forwarded.channelId");
    row("message forwarded guildId a text", "message", "forwarded.guildId", "\"1\"",
        "forwarded.guildId");
    row("message thread without id", "message", "thread.id", "", "thread.id");
    row("message embed without url", "message", "embeds", R"([{"title": "t"}])", "embeds[0].url");
    row("audit targetType a number", "audit", "targetType", "5", "targetType");
    row("audit targetId a text", "audit", "targetId", "\"300\"", "targetId");
    // The target id may be missing, but the row above shows that a text in its place is refused.
    row("audit without targetId", "audit", "targetId", "", "");
    row("audit without createdAt", "audit", "createdAt", "", "createdAt");
    row("invite without guildId", "invite", "guildId", "", "guildId");
    // The count is optional for an invite, while guildId is required.
    row("invite without memberCount", "invite", "memberCount", "", "");
    row("invite channel without name", "invite", "channels", R"([{"id": 1}])", "channels[0].name");
}

void TestModels::mutations()
{
    QFETCH(QString, record);
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    QFETCH(QString, failKey);

    // An unknown record name gives a default RecordKind, whose decode function is empty. The check
    // on the next line stops a misspelled row before that function is called.
    const RecordKind kind = recordKinds().value(record);
    QVERIFY(kind.decode);
    const QJsonObject fixture = jsonObject(kind.fixture);
    // Without this, a broken fixture would look like a mutation that was correctly refused.
    QVERIFY2(!failureOf([&] { kind.decode(fixture); }), "the fixture itself must decode");

    const QJsonObject mutated = withValue(
        fixture, path, value.isEmpty() ? QJsonValue(QJsonValue::Undefined) : jsonValue(value));
    const auto error = failureOf([&] { kind.decode(mutated); });
    if (failKey.isEmpty()) {
        // The message is read only when there is an error, because an empty optional must not be
        // dereferenced.
        QVERIFY2(!error, error ? error->what() : "");
        return;
    }
    QVERIFY(error);
    // The path must match exactly, so an error thrown for another field does not pass for the
    // expected one.
    QCOMPARE(error->key(), failKey);
    QVERIFY(QString::fromUtf8(error->what()).contains(failKey));
}

void TestModels::notAnObject()
{
    // A list, a text and null at the top level must each raise DecodeError for every record type.
    // Reading them as an empty object would be wrong for a record whose fields are all optional.
    for (const QByteArray &text : {QByteArray("[]"), QByteArray("\"x\""), QByteArray("null")}) {
        for (const RecordKind &kind : recordKinds())
            QVERIFY2(failureOf([&] { kind.decode(jsonValue(text)); }), text.constData());
    }
}

void TestModels::presence_data()
{
    // Only the presence keys are given here; the test adds the user fields that a member needs.
    QTest::addColumn<QByteArray>("member"); // a member object's presence keys
    QTest::addColumn<Presence>("expected");

    QTest::newRow("idle") << QByteArray(R"({"presence": "idle"})") << Presence::idle;
    // A known presence wins over the online flag, even when the two contradict each other.
    QTest::newRow("offline though online")
        << QByteArray(R"({"presence": "offline", "online": true})") << Presence::offline;
    // An unknown presence falls back to the flag: true gives online, and a missing flag gives
    // offline.
    QTest::newRow("unknown, online")
        << QByteArray(R"({"presence": "away", "online": true})") << Presence::online;
    QTest::newRow("unknown, online absent")
        << QByteArray(R"({"presence": "away"})") << Presence::offline;
    QTest::newRow("absent, online") << QByteArray(R"({"online": true})") << Presence::online;
    // The text "true" is not a flag, so the fallback ends at offline.
    QTest::newRow("online as text") << QByteArray(R"({"online": "true"})") << Presence::offline;
}

void TestModels::presence()
{
    QFETCH(QByteArray, member);
    QFETCH(Presence, expected);
    QJsonObject object = jsonObject(member);
    const QJsonObject user = jsonObject(kUser);
    // The user's fields go into the same object because a member is flat. None of their keys is
    // presence or online, so the row's values are not overwritten.
    for (auto it = user.begin(); it != user.end(); ++it)
        object.insert(it.key(), it.value());
    QCOMPARE(Member::decode(object).presence, expected);
}

void TestModels::wireEnums()
{
    // Writing a kind and reading it back must return the same kind. A new kind has to be added to
    // this list by hand to be covered.
    for (ChannelKind kind : {ChannelKind::text, ChannelKind::voice, ChannelKind::dm,
                             ChannelKind::group, ChannelKind::thread})
        QCOMPARE(parseChannelKind(channelKindName(kind)), kind);
    QCOMPARE(channelKindName(ChannelKind::group), QStringLiteral("group"));
    // An unknown name, a number and null each give a text channel, so a value this program does
    // not know does not stop decoding.
    QCOMPARE(parseChannelKind(QStringLiteral("forum")), ChannelKind::text);
    QCOMPARE(parseChannelKind(QJsonValue(3)), ChannelKind::text);
    QCOMPARE(parseChannelKind(QJsonValue()), ChannelKind::text);

    for (Presence p : {Presence::online, Presence::idle, Presence::dnd, Presence::offline})
        QCOMPARE(parsePresence(presenceName(p)), p);

    for (NotifyLevel level : {NotifyLevel::all, NotifyLevel::mentions, NotifyLevel::none})
        QCOMPARE(parseNotifyLevel(notifyLevelName(level)), level);
    QCOMPARE(notifyLevelName(NotifyLevel::none), QStringLiteral("none"));
    // The fallback here is mentions, not the first or last level of the enum.
    QCOMPARE(parseNotifyLevel(QStringLiteral("everything")), NotifyLevel::mentions);
    QCOMPARE(parseNotifyLevel(QJsonValue()), NotifyLevel::mentions);
}

void TestModels::permissions()
{
    // Sets two separate bits, 3 and 5; the next two checks each find one, and banMembers must find
    // neither.
    const qint64 moderator = 8 | 32;
    QVERIFY(hasPermission(moderator, Permission::manageMessages));
    QVERIFY(hasPermission(moderator, Permission::kickMembers));
    QVERIFY(!hasPermission(moderator, Permission::banMembers));
    QVERIFY(hasPermission(1, Permission::viewAuditLog)); // administrator implies every bit
    QVERIFY(!hasPermission(0, Permission::manageServer));

    const QList<PermissionInfo> &table = permissionTable();
    QCOMPARE(table.size(), 9);
    // Entry i must hold the bit 1 << i, so the nine entries run from 1 to 256 without a gap. A new
    // permission has to go at the end with the next bit, and the size above has to change with it.
    for (qsizetype i = 0; i < table.size(); ++i) {
        QCOMPARE(static_cast<qint64>(table[i].bit), qint64(1) << i);
        QVERIFY(!table[i].label.isEmpty() && !table[i].description.isEmpty());
    }
    QCOMPARE(table[7].label, QStringLiteral("Управлять эмодзи, стикерами и звуками"));
}

// The rule is the first character of the first two words, in upper case, or a question mark when
// there is no word.
void TestModels::initials_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks only") << QStringLiteral("  \t ") << QStringLiteral("?");
    QTest::newRow("empty") << QString() << QStringLiteral("?");
    QTest::newRow("one word") << QStringLiteral("анна") << QStringLiteral("А");
    // The third word is ignored.
    QTest::newRow("three words") << QStringLiteral("анна мария петрова") << QStringLiteral("АМ");
    // Leading blanks and runs of mixed blanks, including a line break, must not produce empty
    // words.
    QTest::newRow("padded, runs of blanks")
        << QStringLiteral("  boris \t\n ivanov ") << QStringLiteral("BI");
    // This emoji takes two UTF-16 units, so the first character has to be taken as a whole code
    // point; taking one unit would leave half of it.
    QTest::newRow("emoji first") << QStringLiteral("😀 vera") << QStringLiteral("😀V");
}

void TestModels::initials()
{
    QFETCH(QString, displayName);
    QFETCH(QString, expected);
    User user;
    user.displayName = displayName;
    QCOMPARE(user.initials(), expected);
}

void TestModels::userColor()
{
    User user;
    user.avatarColor = 0x5865F2;
    // The stored colour is plain RGB. The result has 0xFF in the top byte, without which it would
    // be fully transparent as ARGB.
    QCOMPARE(user.color(), 0xFF5865F2u);
}

// None of these rows may fail to decode: a missing or unusable waveform becomes an empty one.
void TestModels::waveform_data()
{
    QTest::addColumn<QByteArray>("value"); // empty: absent
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("valid") << QByteArray("\"AAp/\"") << QByteArray("\x00\x0a\x7f", 3);
    QTest::newRow("empty text") << QByteArray("\"\"") << QByteArray();
    QTest::newRow("undecodable") << QByteArray("\"%%%\"") << QByteArray();
    // Padding is valid only at the end. The whole value is dropped, and the part before the
    // padding is not kept.
    QTest::newRow("padding in the middle") << QByteArray("\"AA==AA\"") << QByteArray();
    QTest::newRow("not a text") << QByteArray("[1, 2]") << QByteArray();
    QTest::newRow("null") << QByteArray("null") << QByteArray();
    QTest::newRow("absent") << QByteArray() << QByteArray();
}

void TestModels::waveform()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    // The waveform is changed inside an otherwise complete attachment, so an error could come only
    // from that key.
    const QJsonObject json =
        withValue(jsonObject(kAttachment), "waveform",
                  value.isEmpty() ? QJsonValue(QJsonValue::Undefined) : jsonValue(value));
    QCOMPARE(Attachment::decode(json).waveform, expected);
}

void TestModels::attachmentKinds_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("extra"); // keys over a bare attachment
    QTest::addColumn<QString>("expected"); // the derived flags that hold

    const auto row = [](const char *name, const char *type, const char *extra,
                        const char *expected) {
        QTest::newRow(name) << QString::fromLatin1(type) << QByteArray(extra)
                            << QString::fromLatin1(expected);
    };
    // "image video poster inline autoplay voice note"
    row("picture", "image/png", R"({"width": 10, "height": 10})", "image");
    // Without its size in pixels a picture does not count as an image.
    row("picture without width", "image/png", R"({})", "");
    // Sending as a file switches the image flag off; for a video, further below, the same setting
    // only stops inline playback.
    row("picture sent as file", "image/png", R"({"width": 10, "asFile": true})", "");
    row("small clip", "video/mp4",
        R"({"width": 640, "height": 360, "durationMs": 5000, "size": 1000})",
        "video poster inline autoplay");
    // The type alone makes it a video, but a poster needs the dimensions. Inline playback is lost
    // with it, although the duration is short.
    row("video without poster", "video/mp4", R"({"durationMs": 5000})", "video");
    row("zero height", "video/mp4", R"({"width": 640, "height": 0, "durationMs": 5000})", "video");
    // Both limits include their end value: 180,000 ms is 180 s and 20,971,520 bytes is 20 times
    // 1,048,576. Autoplay is off because the size is above its own, lower limit.
    row("exactly 180 s and 20 MiB", "video/webm",
        R"({"width": 1, "height": 1, "durationMs": 180000, "size": 20971520})",
        "video poster inline");
    // One millisecond over ends inline playback. The row gives no size, so the 100 bytes of the
    // bare attachment apply and duration is the only cause.
    row("180 001 ms", "video/webm", R"({"width": 1, "height": 1, "durationMs": 180001})",
        "video poster");
    row("20 MiB + 1", "video/mp4",
        R"({"width": 1, "height": 1, "durationMs": 1000, "size": 20971521})", "video poster");
    // 10,485,760 bytes is 10 times 1,048,576, and the limit itself still autoplays; the next row,
    // one byte larger, plays inline only when started.
    row("10 MiB autoplays", "video/quicktime",
        R"({"width": 1, "height": 1, "durationMs": 1000, "size": 10485760})",
        "video poster inline autoplay");
    row("10 MiB + 1 does not autoplay", "video/mp4",
        R"({"width": 1, "height": 1, "durationMs": 1000, "size": 10485761})",
        "video poster inline");
    // An unknown duration is not taken as short, and neither is the zero in the next row; both
    // lose inline playback.
    row("no duration", "video/mp4", R"({"width": 1, "height": 1})", "video poster");
    row("zero duration", "video/mp4", R"({"width": 1, "height": 1, "durationMs": 0})",
        "video poster");
    // Size and duration are within the limits, so the container type alone rules out inline
    // playback.
    row("other container", "video/x-matroska", R"({"width": 1, "height": 1, "durationMs": 1000})",
        "video poster");
    row("video as file", "video/mp4",
        R"({"width": 1, "height": 1, "durationMs": 1000, "asFile": true})", "video poster");
    row("voice note", "audio/ogg", R"({"kind": "voice", "durationMs": 1000})", "voice");
    // A round note is not reported as a video, although its content type, dimensions and duration
    // would otherwise earn four flags.
    row("round video note", "video/mp4",
        R"({"kind": "video", "width": 1, "height": 1, "durationMs": 1000})", "note");
}

void TestModels::attachmentKinds()
{
    QFETCH(QString, contentType);
    QFETCH(QByteArray, extra);
    QFETCH(QString, expected);

    // The size of 100 bytes keeps a row below both size limits unless the row sets its own.
    QJsonObject json{{"id", "00112233445566778899aabbccddeeff"},
                     {"filename", "f"},
                     {"contentType", contentType},
                     {"size", 100}};
    const QJsonObject more = jsonObject(extra);
    // Inserting replaces an existing key, so a size given in the row overrides the 100 above.
    for (auto it = more.begin(); it != more.end(); ++it)
        json.insert(it.key(), it.value());
    const Attachment a = Attachment::decode(json);

    QStringList actual;
    // The flags are joined in this order, and the expected texts must list them in the same order.
    const std::pair<const char *, bool> flags[] = {
        {"image", a.isImage()},        {"video", a.isVideo()},      {"poster", a.hasPoster()},
        {"inline", a.isInlineVideo()}, {"autoplay", a.autoplays()}, {"voice", a.isVoice()},
        {"note", a.isVideoNote()},
    };
    for (const auto &[name, on] : flags) {
        if (on)
            actual.append(QLatin1String(name));
    }
    QCOMPARE(actual.join(QLatin1Char(' ')), expected);
}

// The rows fix an order of precedence: poll, forwarded message, video note, voice message, other
// file. The label names only the first that applies.
void TestModels::attachmentLabel_data()
{
    QTest::addColumn<QStringList>("parts"); // what the message carries, besides its text
    QTest::addColumn<QString>("expected");

    QTest::newRow("poll first") << QStringList{"poll", "forwarded", "voice"}
                                << QStringLiteral("📊 Опрос: Когда?");
    QTest::newRow("forwarded") << QStringList{"forwarded", "note"}
                               << QStringLiteral("↪ Пересланное сообщение");
    // The voice message comes earlier in the list, yet the note wins, so the label depends on kind
    // and not on position.
    QTest::newRow("video note before voice")
        << QStringList{"file", "voice", "note"} << QStringLiteral("📹 Видеосообщение");
    QTest::newRow("voice") << QStringList{"file", "voice"}
                           << QStringLiteral("🎤 Голосовое сообщение");
    QTest::newRow("file") << QStringList{"file"} << QStringLiteral("📎 Вложение");
    QTest::newRow("nothing") << QStringList{} << QString();
}

void TestModels::attachmentLabel()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, expected);

    Message m;
    for (const QString &part : parts) {
        if (part == QLatin1String("poll")) {
            m.poll = Poll{};
            m.poll->question = QStringLiteral("Когда?");
        } else if (part == QLatin1String("forwarded")) {
            m.forwarded = Forwarded{};
        } else {
            // For "file" the kind stays unset and the attachment is neither voice nor note. The
            // kind "video" marks a round note, not an ordinary video.
            Attachment a;
            if (part == QLatin1String("voice"))
                a.kind = QStringLiteral("voice");
            else if (part == QLatin1String("note"))
                a.kind = QStringLiteral("video");
            m.attachments.append(a);
        }
    }
    QCOMPARE(m.attachmentLabel(), expected);
}

void TestModels::poll()
{
    const Poll poll = Poll::decode(jsonObject(R"({"question": "?", "options": [
        {"id": 3, "text": "a", "userIds": [1, 2]},
        {"id": 1, "text": "b", "userIds": [2, 3]},
        {"id": 2, "text": "c"}]})"));
    // User 2 chose two options, so there are four votes but three distinct voters.
    QCOMPARE(poll.voters(), 3);
    // The ids come in the order in which the options are listed, 3 before 1, and are not sorted.
    QCOMPARE(poll.votesOf(2), (QList<qint64>{3, 1}));
    QCOMPARE(poll.votesOf(9), QList<qint64>());
    // Multi and closed are missing from this poll and must read as false.
    QVERIFY(!poll.multi && !poll.closed);
    // An option without userIds has no votes. In a reaction the same missing key is an error.
    QVERIFY(poll.options[2].userIds.isEmpty());
}

void TestModels::customEmoji_data()
{
    QTest::addColumn<QString>("text");
    // The groups are the animation mark ("a" or empty), the name, and the file id.
    QTest::addColumn<QStringList>("groups"); // empty: no match

    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("static") << "<:party_cat:" + id + ">" << QStringList{"", "party_cat", id};
    QTest::newRow("animated") << "<a:ok:" + id + ">" << QStringList{"a", "ok", id};
    // The pattern is not tied to the start or end of the text, so it can find a token inside a
    // sentence.
    QTest::newRow("in text") << "да <:ok:" + id + "> да" << QStringList{"", "ok", id};
    // One character is too few for a name, while the two of "ok" are enough.
    QTest::newRow("name too short") << "<:o:" + id + ">" << QStringList{};
    // The file id must be lower case and, as the next row shows, 31 characters are not enough.
    QTest::newRow("upper-case file id") << "<:ok:" + id.toUpper() + ">" << QStringList{};
    QTest::newRow("short file id") << "<:ok:" + id.left(31) + ">" << QStringList{};
}

void TestModels::customEmoji()
{
    QFETCH(QString, text);
    QFETCH(QStringList, groups);
    const QRegularExpressionMatch match = customEmojiPattern().match(text);
    QCOMPARE(match.hasMatch(), !groups.isEmpty());
    // There are no groups to compare for a row that must not match; what follows would index an
    // empty list.
    if (groups.isEmpty())
        return;
    QCOMPARE((QStringList{match.captured(1), match.captured(2), match.captured(3)}), groups);

    // A token built from the same parts reads back the same.
    GuildEmoji emoji;
    emoji.animated = groups[0] == QLatin1String("a");
    emoji.name = groups[1];
    emoji.fileId = groups[2];
    // The match must cover the whole token, so a token that is only partly recognised fails here.
    QCOMPARE(customEmojiPattern().match(emoji.token()).captured(0), emoji.token());
    // The text came from the row, so the generated token must reproduce it character for character
    // and not merely satisfy the pattern.
    QVERIFY(text.contains(emoji.token()));
}

void TestModels::soundAttachment()
{
    const GuildSound sound = GuildSound::decode(jsonObject(recordKinds()["sound"].fixture));
    // Presents a sound as an ordinary audio attachment. The id comes from the sound's file, while
    // the name and content type are fixed: the sound's own name is not used.
    const Attachment a = sound.attachment();
    QCOMPARE(a.id, sound.fileId);
    QCOMPARE(a.filename, QStringLiteral("sound.m4a"));
    QCOMPARE(a.contentType, QStringLiteral("audio/mp4"));
    // The sound's JSON has neither a size nor a waveform, so the attachment has zero and empty.
    // This zero means unknown and must not be read as the length of the file.
    QCOMPARE(a.size, 0);
    QVERIFY(a.waveform.isEmpty());
    QVERIFY(!a.asFile);
}

// Runs with a core application object but no GUI. The generated moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
