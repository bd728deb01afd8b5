// The audit log's rules: every row of the sentence table with its icon and extra line, the
// actor part of a paragraph, and the stamps around midnight, across the year's end and across
// both changes of the clocks.
#include "audit_rules.h"

#include <QJsonDocument>
#include <QTest>

using namespace orvell;
using namespace orvell::audit;

namespace {

// Text that does not parse gives an empty object without any error, so a typo in a row's JSON
// behaves like "{}".
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A null target leaves targetName unset, while QVariant("") sets it to an empty string; the table
// has rows for both. No actor is set, so a test that needs one adds it afterwards.
AuditEntry entry(const QString &action, const QVariant &target, const char *details)
{
    AuditEntry e;
    e.id = 1;
    e.action = action;
    if (!target.isNull())
        e.targetName = target.toString();
    e.details = json(details);
    return e;
}

// The table names icons by their bare file name; this adds the resource path that describeAudit is
// expected to return.
QString iconUrl(const QString &name)
{
    return QStringLiteral("qrc:/assets/icons/") + name + QStringLiteral(".svg");
}

} // namespace

// Most rules are checked by tables: a _data slot fills the rows, and the slot of the same name
// runs once for each. A new sentence or stamp rule therefore needs a new row, not new code.
class TstAuditRules : public QObject {
    Q_OBJECT

private slots:
    void sentences_data()
    {
        // Values are streamed in the order of these columns and must match their types. A plain
        // literal is turned into a QString, so the QByteArray and QVariant columns need their type
        // written out.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("target"); // null: no target name
        QTest::addColumn<QByteArray>("details");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QVariant>("extra"); // null: no extra line
        // An invalid QVariant, used in both optional columns. Its place in the row decides whether
        // it means no target or no extra line.
        const QVariant none;

        // Server
        QTest::newRow("server renamed")
            << "guild_update" << none << QByteArray(R"({"oldName":"Old","name":"New"})") << "server"
            << "переименовал(а) сервер «Old» → «New»" << none;
        // Both keys are present, and the rename is the one described: an entry gives one sentence,
        // so the order in which the keys are tested matters.
        QTest::newRow("a rename wins over the icon")
            << "guild_update" << none << QByteArray(R"({"oldName":"Old","name":"New","icon":true})")
            << "server"
            << "переименовал(а) сервер «Old» → «New»" << none;
        // Names that arrive as JSON numbers are still printed: 12 as «12» without a decimal part,
        // 1.5 as «1.5».
        QTest::newRow("rename with numbers")
            << "guild_update" << none << QByteArray(R"({"oldName":12,"name":1.5})") << "server"
            << "переименовал(а) сервер «12» → «1.5»" << none;
        QTest::newRow("icon set") << "guild_update" << none << QByteArray(R"({"icon":true})")
                                  << "audit_image"
                                  << "сменил(а) значок сервера" << none;
        // The key with the value false means the icon was removed. A missing key says nothing
        // about the icon and leads to the general sentence, as in the next row.
        QTest::newRow("icon removed")
            << "guild_update" << none << QByteArray(R"({"icon":false})") << "audit_image"
            << "убрал(а) значок сервера" << none;
        QTest::newRow("other server settings")
            << "guild_update" << none << QByteArray(R"({"welcomeMessage":true})") << "server"
            << "изменил(а) настройки сервера" << none;
        // A string under "icon" counts as neither set nor removed, so the entry falls through to
        // the general sentence and the server icon.
        QTest::newRow("icon that is not a boolean")
            << "guild_update" << none << QByteArray(R"({"icon":"abc"})") << "server"
            << "изменил(а) настройки сервера" << none;
        QTest::newRow("invite") << "invite_regenerate" << none << QByteArray("{}") << "audit_link"
                                << "создал(а) новый код приглашения" << none;

        // Channels
        QTest::newRow("voice channel created") << "channel_create" << QVariant("Лобби")
                                               << QByteArray(R"({"kind":"voice"})") << "volume"
                                               << "создал(а) голосовой канал Лобби" << none;
        // A text channel gets the "#" before its name and the hash icon, while the voice channel
        // above has its bare name and another icon.
        QTest::newRow("text channel created")
            << "channel_create" << QVariant("general") << QByteArray(R"({"kind":"text"})") << "hash"
            << "создал(а) канал #general" << none;
        // Without a kind the channel is described as a text one. The missing name leaves a bare
        // "#", so the sentence survives an incomplete entry.
        QTest::newRow("channel created, no details, no name")
            << "channel_create" << none << QByteArray("{}") << "hash"
            << "создал(а) канал #" << none;
        QTest::newRow("slow mode off")
            << "channel_update" << QVariant("general") << QByteArray(R"({"slowmode":0})") << "timer"
            << "выключил(а) медленный режим в #general" << none;
        // A null value still counts as the key being present: the entry is about slow mode, and
        // null reads as off just like 0.
        QTest::newRow("slow mode none") << "channel_update" << QVariant("general")
                                        << QByteArray(R"({"slowmode":null})") << "timer"
                                        << "выключил(а) медленный режим в #general" << none;
        // The seconds are shown in a larger unit where they fill it: 300 / 60 = 5, so "5 мин".
        QTest::newRow("slow mode 300 s") << "channel_update" << QVariant("general")
                                         << QByteArray(R"({"slowmode":300})") << "timer"
                                         << "включил(а) медленный режим в #general: 5 мин" << none;
        // The fraction is cut off, not rounded: 30.7 gives 30, where rounding would give 31.
        QTest::newRow("slow mode in whole seconds")
            << "channel_update" << QVariant("general") << QByteArray(R"({"slowmode":30.7})")
            << "timer"
            << "включил(а) медленный режим в #general: 30 с" << none;
        // 0.5 is cut to 0 before on or off is decided. Testing the raw value instead would
        // announce slow mode as switched on for 0 seconds.
        QTest::newRow("slow mode under a second is off")
            << "channel_update" << QVariant("general") << QByteArray(R"({"slowmode":0.5})")
            << "timer"
            << "выключил(а) медленный режим в #general" << none;
        // With both keys present slow mode is described and the old name is left out. 3600 seconds
        // make one full hour, so the unit is "ч" and not 60 minutes.
        QTest::newRow("slow mode wins over a rename")
            << "channel_update" << QVariant("general")
            << QByteArray(R"({"slowmode":3600,"oldName":"old"})") << "timer"
            << "включил(а) медленный режим в #general: 1 ч" << none;
        QTest::newRow("channel renamed") << "channel_update" << QVariant("general")
                                         << QByteArray(R"({"oldName":"old"})") << "edit"
                                         << "переименовал(а) канал #old → #general" << none;
        // A change to a field without a sentence of its own, here the topic, still gets a row,
        // with the channel named but the change not spelled out.
        QTest::newRow("channel changed")
            << "channel_update" << QVariant("general") << QByteArray(R"({"topic":"x"})") << "edit"
            << "изменил(а) канал #general" << none;
        QTest::newRow("channel deleted")
            << "channel_delete" << QVariant("general") << QByteArray("{}") << "delete"
            << "удалил(а) канал #general" << none;
        QTest::newRow("thread deleted")
            << "thread_delete" << QVariant("Идея") << QByteArray("{}") << "forum"
            << "удалил(а) ветку «Идея»" << none;

        // Categories
        QTest::newRow("category created")
            << "category_create" << QVariant("Игры") << QByteArray("{}") << "folder"
            << "создал(а) категорию «Игры»" << none;
        QTest::newRow("category renamed") << "category_update" << QVariant("Игры")
                                          << QByteArray(R"({"oldName":"Разное"})") << "folder"
                                          << "переименовал(а) категорию «Разное» → «Игры»" << none;
        // A category update is worded as a rename even without oldName, which leaves empty quotes.
        // Channels, roles and emoji differ: without the old name they fall back to a plain
        // "изменил(а)".
        QTest::newRow("category renamed, old name missing")
            << "category_update" << QVariant("Игры") << QByteArray("{}") << "folder"
            << "переименовал(а) категорию «» → «Игры»" << none;
        QTest::newRow("category deleted")
            << "category_delete" << QVariant("Игры") << QByteArray("{}") << "audit_folder_off"
            << "удалил(а) категорию «Игры»" << none;

        // Roles
        QTest::newRow("role created")
            << "role_create" << QVariant("Mod") << QByteArray("{}") << "shield"
            << "создал(а) роль «Mod»" << none;
        // The old name adds the arrow but keeps the verb "изменил(а)", unlike the rename sentences
        // of channels, categories and emoji.
        QTest::newRow("role renamed") << "role_update" << QVariant("Moderator")
                                      << QByteArray(R"({"oldName":"Mod"})") << "shield"
                                      << "изменил(а) роль «Mod» → «Moderator»" << none;
        // No oldName, so the role is named once and the changed colour is not mentioned.
        QTest::newRow("role changed")
            << "role_update" << QVariant("Mod") << QByteArray(R"({"color":255})") << "shield"
            << "изменил(а) роль «Mod»" << none;
        QTest::newRow("role deleted")
            << "role_delete" << QVariant("Mod") << QByteArray("{}") << "shield_outline"
            << "удалил(а) роль «Mod»" << none;

        // Members
        QTest::newRow("role given") << "member_role_add" << QVariant("Ann")
                                    << QByteArray(R"({"role":"Mod"})") << "audit_add_moderator"
                                    << "выдал(а) роль «Mod» участнику Ann" << none;
        // The target is the member, and the role's name comes from the details. The wording around
        // them differs between giving and taking, so the two actions cannot share one sentence
        // with the verb swapped.
        QTest::newRow("role taken") << "member_role_remove" << QVariant("Ann")
                                    << QByteArray(R"({"role":"Mod"})") << "audit_remove_moderator"
                                    << "снял(а) роль «Mod» с участника Ann" << none;
        QTest::newRow("kick") << "member_kick" << QVariant("Ann") << QByteArray("{}")
                              << "person_remove"
                              << "выгнал(а) Ann" << none;
        // The reason goes to the extra line with its label, and the sentence stays the same as for
        // a ban without one.
        QTest::newRow("ban with a reason")
            << "member_ban" << QVariant("Ann") << QByteArray(R"({"reason":"спам"})") << "gavel"
            << "забанил(а) Ann" << QVariant("Причина: спам");
        // A reason is converted to text whatever its type, so 42 is shown. The content of a
        // deleted message is treated more strictly, as a row further down shows.
        QTest::newRow("ban with a number for a reason")
            << "member_ban" << QVariant("Ann") << QByteArray(R"({"reason":42})") << "gavel"
            << "забанил(а) Ann" << QVariant("Причина: 42");
        QTest::newRow("ban without a reason")
            << "member_ban" << QVariant("Ann") << QByteArray("{}") << "gavel"
            << "забанил(а) Ann" << none;
        // An empty reason counts as none. Testing for the key alone would leave a label with
        // nothing after it.
        QTest::newRow("ban with an empty reason")
            << "member_ban" << QVariant("Ann") << QByteArray(R"({"reason":""})") << "gavel"
            << "забанил(а) Ann" << none;
        QTest::newRow("unban") << "member_unban" << QVariant("Ann") << QByteArray("{}") << "gavel"
                               << "разбанил(а) Ann" << none;

        // Messages
        QTest::newRow("message deleted with its text")
            << "message_delete" << QVariant("Ann")
            << QByteArray(R"({"channel":"general","content":"<b>hi</b>"})") << "audit_sweep"
            << "удалил(а) сообщение от Ann в #general" << QVariant("<b>hi</b>");
        // The missing channel leaves a bare "#", and the empty content gives no extra line at all
        // rather than a blank one.
        QTest::newRow("message deleted, no channel, empty text")
            << "message_delete" << QVariant("Ann") << QByteArray(R"({"content":""})")
            << "audit_sweep"
            << "удалил(а) сообщение от Ann в #" << none;
        // The two fields follow different rules: the channel 7 is converted and shown as "#7",
        // while content that is not a string is dropped.
        QTest::newRow("message deleted, text not a text")
            << "message_delete" << QVariant("Ann") << QByteArray(R"({"channel":7,"content":5})")
            << "audit_sweep"
            << "удалил(а) сообщение от Ann в #7" << none;
        // Here the target is the author of the message, not the channel, which is read from the
        // details.
        QTest::newRow("pinned") << "message_pin" << QVariant("Ann")
                                << QByteArray(R"({"channel":"general"})") << "pin"
                                << "закрепил(а) сообщение от Ann в #general" << none;
        QTest::newRow("unpinned") << "message_unpin" << QVariant("Ann")
                                  << QByteArray(R"({"channel":"general"})") << "audit_pin_outline"
                                  << "открепил(а) сообщение от Ann в #general" << none;

        // Emoji, stickers, sounds
        QTest::newRow("emoji added")
            << "emoji_create" << QVariant("party") << QByteArray("{}") << "add_reaction"
            << "добавил(а) эмодзи :party:" << none;
        // Both names are wrapped in colons, the old one from the details and the new one from the
        // target.
        QTest::newRow("emoji renamed") << "emoji_update" << QVariant("party")
                                       << QByteArray(R"({"oldName":"fun"})") << "add_reaction"
                                       << "переименовал(а) эмодзи :fun: → :party:" << none;
        // Without oldName there is nothing to put before the arrow, so the general sentence is
        // used.
        QTest::newRow("emoji changed")
            << "emoji_update" << QVariant("party") << QByteArray("{}") << "add_reaction"
            << "изменил(а) эмодзи :party:" << none;
        // Adding, renaming and changing share an icon, but deletion has its own, so the icon
        // depends on the full action and not on its prefix.
        QTest::newRow("emoji deleted")
            << "emoji_delete" << QVariant("party") << QByteArray("{}") << "mood"
            << "удалил(а) эмодзи :party:" << none;
        QTest::newRow("sticker added")
            << "sticker_create" << QVariant("Cat") << QByteArray("{}") << "sticker"
            << "добавил(а) стикер «Cat»" << none;
        QTest::newRow("sticker deleted")
            << "sticker_delete" << QVariant("Cat") << QByteArray("{}") << "audit_sticker_outline"
            << "удалил(а) стикер «Cat»" << none;
        QTest::newRow("sound added")
            << "sound_create" << QVariant("Boom") << QByteArray("{}") << "audit_library_music"
            << "добавил(а) звук «Boom»" << none;
        QTest::newRow("sound deleted")
            << "sound_delete" << QVariant("Boom") << QByteArray("{}") << "audit_music_off"
            << "удалил(а) звук «Boom»" << none;

        // Anything else
        QTest::newRow("unknown action with a target")
            << "webhook_create" << QVariant("Bot") << QByteArray("{}") << "history"
            << "webhook_create «Bot»" << none;
        // An action the table does not know is shown by its raw name, so a new kind of entry still
        // appears. With no target the quotes are left out as well.
        QTest::newRow("unknown action without a target")
            << "webhook_create" << none << QByteArray("{}") << "history"
            << "webhook_create" << none;
        // An empty target is treated like a missing one here, so the sentence does not end in
        // empty quotes.
        QTest::newRow("unknown action, empty target")
            << "webhook_create" << QVariant("") << QByteArray("{}") << "history"
            << "webhook_create" << none;
        // Actions are matched as a whole. "channel_" begins several known actions, yet it gets the
        // fallback sentence and icon.
        QTest::newRow("a prefix alone is not an action")
            << "channel_" << QVariant("x") << QByteArray("{}") << "history"
            << "channel_ «x»" << none;
    }
    void sentences()
    {
        QFETCH(QString, action);
        QFETCH(QVariant, target);
        QFETCH(QByteArray, details);
        QFETCH(QString, icon);
        QFETCH(QString, sentence);
        QFETCH(QVariant, extra);
        const AuditLine line = describeAudit(entry(action, target, details.constData()));
        QCOMPARE(line.sentence, sentence);
        QCOMPARE(line.icon, iconUrl(icon));
        // Presence is compared before the text, so a line that is missing or not expected fails
        // here. The value is then read just when there is one.
        QCOMPARE(line.extra.has_value(), !extra.isNull());
        if (line.extra)
            QCOMPARE(*line.extra, extra.toString());
    }

    void detailValuesAsText_data()
    {
        // The value column holds raw JSON, which is why the first row keeps its own quotes inside
        // the raw string.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QByteArray(R"("a b")") << "a b";
        // JSON numbers are read as doubles, so a whole one must be printed without ".0".
        QTest::newRow("whole number") << QByteArray("300") << "300";
        QTest::newRow("negative") << QByteArray("-7") << "-7";
        QTest::newRow("fraction") << QByteArray("2.25") << "2.25";
        // Thirteen digits exceed a 32-bit integer, and a short floating-point format would switch
        // to an exponent. The id must come out digit for digit.
        QTest::newRow("large id") << QByteArray("1234567890123") << "1234567890123";
        QTest::newRow("true") << QByteArray("true") << "true";
        // Null turns into empty text, not the word "null".
        QTest::newRow("none") << QByteArray("null") << "";
    }
    void detailValuesAsText()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        // The value is wrapped in an object because the helper returns objects. For 300 the parsed
        // text is {"v":300}, and the value under "v" is passed on.
        const QJsonObject o = json(QByteArray("{\"v\":" + value + "}").constData());
        QCOMPARE(detailText(o.value("v")), text);
    }

    void actorPart()
    {
        // The user has both "ann" and "Ann", and the second must be shown. The paragraph is that
        // name, a space and the sentence from the table above.
        AuditEntry known = entry("channel_create", "general", "{}");
        known.actor = User{7, "ann", "Ann", 0x123456, QStringLiteral("f"), std::nullopt};
        QCOMPARE(actorName(known), QStringLiteral("Ann"));
        QCOMPARE(paragraph(known), QStringLiteral("Ann создал(а) канал #general"));

        // entry() sets no actor, so this stands for a user who no longer exists: a fixed phrase
        // takes the place of the name, and the sentence after it does not change.
        const AuditEntry gone = entry("member_kick", "Bob", "{}");
        QCOMPARE(actorName(gone), QStringLiteral("Удалённый пользователь"));
        QCOMPARE(paragraph(gone), QStringLiteral("Удалённый пользователь выгнал(а) Bob"));
    }

    void stamps_data()
    {
        // Times are kept as text because the zone is added in stamps(). An offset in the text, as
        // in the row with "Z", is respected.
        QTest::addColumn<QString>("now"); // in Berlin
        QTest::addColumn<QString>("t");   // in Berlin, or with an offset
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << "2026-03-10T15:00:00"
                               << "2026-03-10T09:05:00"
                               << "Сегодня в 09:05";
        QTest::newRow("today's midnight") << "2026-03-10T15:00:00"
                                          << "2026-03-10T00:00:00"
                                          << "Сегодня в 00:00";
        // Only 15 hours and a minute have passed, yet the day is named "Вчера": the date decides,
        // not the time between.
        QTest::newRow("23:59 yesterday") << "2026-03-10T15:00:00"
                                         << "2026-03-09T23:59:00"
                                         << "Вчера в 23:59";
        // The shortest distance that still counts as yesterday in this table, two minutes. A rule
        // based on 24 hours would say today.
        QTest::newRow("two minutes ago, across midnight") << "2026-03-10T00:01:00"
                                                          << "2026-03-09T23:59:00"
                                                          << "Вчера в 23:59";
        // The other extreme: 47 hours and 59 minutes have passed, but the date is still the one
        // before today's.
        QTest::newRow("yesterday's midnight, nearly two days ago") << "2026-03-10T23:59:00"
                                                                   << "2026-03-09T00:00:00"
                                                                   << "Вчера в 00:00";
        // Just 24 hours and 2 minutes have passed, far less than in the row above, but two
        // midnights lie between, so the full date is shown.
        QTest::newRow("two days ago") << "2026-03-10T00:01:00"
                                      << "2026-03-08T23:59:00"
                                      << "08.03.2026 23:59";
        // The day before must be found through the calendar. Subtracting one from the day of the
        // month or of the year would fail on 1 January.
        QTest::newRow("across the year's end") << "2026-01-01T08:00:00"
                                               << "2025-12-31T22:00:00"
                                               << "Вчера в 22:00";
        QTest::newRow("zero-padded date") << "2026-03-10T15:00:00"
                                          << "2026-02-05T07:04:00"
                                          << "05.02.2026 07:04";
        // A time later than today gets the full date, so "Сегодня" and "Вчера" cover exactly two
        // dates and there is no word for tomorrow.
        QTest::newRow("tomorrow") << "2026-03-10T15:00:00"
                                  << "2026-03-11T09:00:00"
                                  << "11.03.2026 09:00";
        // Berlin is one hour ahead of UTC in early March, so 23:30Z on the 9th is 00:30 on the
        // 10th. Both the day and the printed time must come from the converted value.
        QTest::newRow("read in local time") << "2026-03-10T15:00:00"
                                            << "2026-03-09T23:30:00Z"
                                            << "Сегодня в 00:30";
        // 24 hours before now is still the day before yesterday after a 23-hour day, and
        // already today after a 25-hour one: the calendar decides.
        QTest::newRow("after the spring change") << "2026-03-30T00:30:00"
                                                 << "2026-03-29T10:00:00"
                                                 << "Вчера в 10:00";
        // Going back 24 elapsed hours from 23:30 on the 25th lands on 00:30 of the same day,
        // because the hour from 02:00 to 03:00 runs twice. In the spring row the same step from
        // 00:30 on the 30th lands on 23:30 of the 28th and skips the 29th.
        QTest::newRow("after the autumn change") << "2026-10-25T23:30:00"
                                                 << "2026-10-24T12:00:00"
                                                 << "Вчера в 12:00";
    }
    void stamps()
    {
        QFETCH(QString, now);
        QFETCH(QString, t);
        QFETCH(QString, text);
        const QTimeZone berlin("Europe/Berlin");
        // The zone comes from the system's time zone data. Where that lacks Berlin the test stops
        // here, instead of failing later with times that are hard to explain.
        QVERIFY(berlin.isValid());
        const auto read = [&berlin](const QString &s) {
            QDateTime at = QDateTime::fromString(s, Qt::ISODate);
            // Text without an offset is parsed as the machine's local time. The same date and
            // clock time are then placed in Berlin without converting them, so the rows give the
            // same result on any machine. Text with "Z" is in UTC already and is left alone.
            if (at.timeSpec() == Qt::LocalTime)
                at = QDateTime(at.date(), at.time(), berlin);
            return at;
        };
        // The time to print comes first and the current time second. Swapping them would still
        // compile, as both are QDateTime.
        QCOMPARE(stamp(read(t), read(now), berlin), text);
    }

    void stampsInSystemTime()
    {
        // No zone is passed here, so stamp() falls back on its default. Both times are built in
        // the system's zone as well, which keeps the expected text independent of where the test
        // runs.
        const QDateTime now = QDateTime(QDate(2026, 6, 10), QTime(12, 0));
        QCOMPARE(stamp(QDateTime(QDate(2026, 6, 9), QTime(23, 59)), now),
                 QStringLiteral("Вчера в 23:59"));
        // One day earlier than the case above at the same clock time, which moves it from "Вчера"
        // to the full date.
        QCOMPARE(stamp(QDateTime(QDate(2026, 6, 8), QTime(23, 59)), now),
                 QStringLiteral("08.06.2026 23:59"));
    }
};

// These tests need no window, so an application object without GUI support is enough.
QTEST_GUILESS_MAIN(TstAuditRules)
#include "tst_audit_rules.moc"
