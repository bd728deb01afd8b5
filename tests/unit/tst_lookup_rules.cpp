// Forwarding, search and pins rules: how targets are labelled and found, what the send button
// and the result say, the forwarded quote's footer, and what a result card shows.
#include "lookup_rules.h"
#include "result_lists.h"

#include <QColor>
#include <QTest>

using namespace orvell;
using namespace orvell::lookup;

namespace {

Member person(qint64 id, const QString &name)
{
    Member m;
    m.user.id = id;
    m.user.displayName = name;
    return m;
}

// Without a kind the attachment is an ordinary file. The name doubles as the id, so use different
// names where ids must differ.
Attachment file(const QString &name, std::optional<QString> kind = std::nullopt)
{
    Attachment a;
    a.id = name;
    a.filename = name;
    a.kind = std::move(kind);
    return a;
}

} // namespace

// Calls the rule functions directly on hand-built values, with no store, model or event loop
// behind them. What a rule cannot look up is passed as a null pointer or left unset, and the
// tables cover those cases too.
class TestLookupRules : public QObject {
    Q_OBJECT

private slots:
    void targetLabels_data();
    void targetLabels();
    void filter_data();
    void filter();
    void sendLabel_data();
    void sendLabel();
    void result_data();
    void result();
    void footer_data();
    void footer();
    void cardContent_data();
    void cardContent();
    void attachmentLine_data();
    void attachmentLine();
    void resultLabel_data();
    void resultLabel();
    void cardNameColor_data();
    void cardNameColor();
};

// Kinds: "text", "thread" (under "general" when the parent is known), "dm" (Ann and me),
// "group" (with or without its own name). The server is "Alpha" when known.
void TestLookupRules::targetLabels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    // False passes a null parent or server, which is how the rules are told that it could not be
    // found.
    QTest::addColumn<bool>("parentKnown");
    QTest::addColumn<bool>("guildKnown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("icon");

    QTest::newRow("text channel") << "text"
                                  << "random" << false << true << "random"
                                  << "Alpha"
                                  << "hash";
    QTest::newRow("text channel, server gone") << "text"
                                               << "random" << false << false << "random"
                                               << ""
                                               << "hash";
    QTest::newRow("thread under its parent") << "thread"
                                             << "ideas" << true << true << "general › ideas"
                                             << "Alpha"
                                             << "forum";
    // The thread still carries its parent's id here, yet the title falls back to its own name
    // without the separator.
    QTest::newRow("thread, parent unknown") << "thread"
                                            << "ideas" << false << true << "ideas"
                                            << "Alpha"
                                            << "forum";
    QTest::newRow("direct conversation") << "dm"
                                         << "" << false << false << "Ann"
                                         << "Личные сообщения"
                                         << "at";
    QTest::newRow("named group") << "group"
                                 << "Crew" << false << false << "Crew"
                                 << "Группа"
                                 << "at";
    // Without a name of its own a group is titled by its members, leaving out the reader: Me, Ann
    // and Bob give "Ann, Bob".
    QTest::newRow("unnamed group") << "group"
                                   << "" << false << false << "Ann, Bob"
                                   << "Группа"
                                   << "at";
}

void TestLookupRules::targetLabels()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, parentKnown);
    QFETCH(bool, guildKnown);

    // The reader is a member of every conversation built below, so a rule that forgot to skip this
    // id would put "Me" in the title.
    const qint64 me = 1;
    Channel target;
    target.id = 50;
    target.name = name;
    target.kind = parseChannelKind(kind);
    // The parsed kind decides the shape: conversations get members and no server, everything else
    // gets a server and no members.
    if (target.isDM()) {
        target.dmMembers = {person(me, "Me"), person(2, "Ann")};
        if (kind == "group")
            target.dmMembers.append(person(3, "Bob"));
    } else {
        target.guildId = 7;
    }
    Channel parent;
    parent.id = 40;
    parent.name = QStringLiteral("general");
    // Set for every target, whatever its kind and whether or not the parent is handed over.
    target.parentId = parent.id;
    Guild guild;
    guild.id = 7;
    guild.name = QStringLiteral("Alpha");

    QFETCH(QString, title);
    QCOMPARE(targetTitle(target, parentKnown ? &parent : nullptr, me), title);
    QFETCH(QString, subtitle);
    QCOMPARE(targetSubtitle(target, guildKnown ? &guild : nullptr), subtitle);
    QFETCH(QString, icon);
    QCOMPARE(targetIcon(target), icon);
}

void TestLookupRules::filter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("shown");

    QTest::newRow("empty shows all") << "" << true;
    // Spaces are trimmed first, so a query of blanks counts as empty and hides nothing.
    QTest::newRow("blank shows all") << "   " << true;
    QTest::newRow("title, any case") << "GENERAL" << true;
    QTest::newRow("server name in the subtitle") << "alpha" << true;
    QTest::newRow("trimmed") << "  gen " << true;
    // Neither text holds "ideas alp" by itself; title and subtitle put together with a space do.
    QTest::newRow("across title and subtitle") << "ideas alp" << true;
    QTest::newRow("no match") << "beta" << false;
}

void TestLookupRules::filter()
{
    QFETCH(QString, query);
    QFETCH(bool, shown);
    QCOMPARE(targetMatches(QStringLiteral("General › Ideas"), QStringLiteral("Alpha"), query),
             shown);
}

void TestLookupRules::sendLabel_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("label");

    // The count appears from two upwards; none and one share the plain label.
    QTest::newRow("none") << 0 << "Переслать";
    QTest::newRow("one") << 1 << "Переслать";
    QTest::newRow("two") << 2 << "Переслать (2)";
    QTest::newRow("three") << 3 << "Переслать (3)";
}

void TestLookupRules::sendLabel()
{
    QFETCH(int, chosen);
    QFETCH(QString, label);
    // The namespace is spelled out because the test slot of the same name hides the function
    // inside this class. The same holds for cardContent and resultLabel further down.
    QCOMPARE(lookup::sendLabel(chosen), label);
}

void TestLookupRules::result_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("text");

    // One target gets a sentence of its own with no number. From two on the noun follows the
    // Russian plural: last digit 1 takes "чат", 2 to 4 take "чата", the rest "чатов".
    QTest::newRow("1") << 1 << "Сообщение переслано";
    QTest::newRow("2") << 2 << "Переслано в 2 чата";
    QTest::newRow("3") << 3 << "Переслано в 3 чата";
    QTest::newRow("4") << 4 << "Переслано в 4 чата";
    QTest::newRow("5") << 5 << "Переслано в 5 чатов";
    // 11 to 14 are the exception and take "чатов" despite their last digit.
    QTest::newRow("11") << 11 << "Переслано в 11 чатов";
    QTest::newRow("12") << 12 << "Переслано в 12 чатов";
    QTest::newRow("14") << 14 << "Переслано в 14 чатов";
    QTest::newRow("20") << 20 << "Переслано в 20 чатов";
    // Outside the exception the last digit decides again, so 21 takes "чат" although it is far
    // more than one.
    QTest::newRow("21") << 21 << "Переслано в 21 чат";
    QTest::newRow("22") << 22 << "Переслано в 22 чата";
    QTest::newRow("24") << 24 << "Переслано в 24 чата";
    QTest::newRow("25") << 25 << "Переслано в 25 чатов";
    QTest::newRow("101") << 101 << "Переслано в 101 чат";
    // The exception goes by the last two digits: 111 ends in 11 and takes "чатов", while 101 ends
    // in 01 and takes "чат".
    QTest::newRow("111") << 111 << "Переслано в 111 чатов";
    QTest::newRow("112") << 112 << "Переслано в 112 чатов";
}

void TestLookupRules::result()
{
    QFETCH(int, sent);
    QFETCH(QString, text);
    QCOMPARE(forwardResult(sent), text);
}

void TestLookupRules::footer_data()
{
    // A QVariant column can be left invalid, which here means that the forward has no channel
    // name.
    QTest::addColumn<QVariant>("channelName");
    QTest::addColumn<QString>("text");

    QTest::newRow("server channel")
        << QVariant(QStringLiteral("general")) << "#general · 05.03.2024 09:07";
    QTest::newRow("conversation") << QVariant() << "личные сообщения · 05.03.2024 09:07";
}

void TestLookupRules::footer()
{
    QFETCH(QVariant, channelName);
    Forwarded forwarded;
    forwarded.messageId = 9;
    forwarded.channelId = 101;
    if (channelName.isValid())
        forwarded.channelName = channelName.toString();
    // The 30 seconds are dropped, not rounded: 09:07:30 is shown as 09:07.
    forwarded.createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30));
    QFETCH(QString, text);
    QCOMPARE(forwardedFooter(forwarded), text);
}

void TestLookupRules::cardContent_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shown");

    const QString x400(400, QLatin1Char('x'));
    QTest::newRow("short") << "hello"
                           << "hello";
    QTest::newRow("exactly 400") << x400 << x400;
    // One character over is enough to cut. The ellipsis comes on top of the 400, so the result is
    // 401 long.
    QTest::newRow("401") << x400 + "y" << x400 + "…";
    QTest::newRow("1000") << QString(1000, QLatin1Char('x')) << x400 + "…";
    // An emoji across the cut is left out whole rather than split.
    const QString emoji = QStringLiteral("😀");
    // After 399 letters the emoji fills units 400 and 401, so a cut at 400 would fall between its
    // halves. The result keeps 399 letters and the ellipsis.
    QTest::newRow("emoji across the cut")
        << QString(399, QLatin1Char('x')) + emoji + "z" << QString(399, QLatin1Char('x')) + "…";
}

void TestLookupRules::cardContent()
{
    QFETCH(QString, content);
    QFETCH(QString, shown);
    QCOMPARE(lookup::cardContent(content), shown);
}

void TestLookupRules::attachmentLine_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QList<Attachment>>("attachments");
    QTest::addColumn<QString>("line");

    // The line stands in for missing text, so a message with content leaves it empty even when a
    // file is attached.
    QTest::newRow("text wins") << "hi" << QList<Attachment>{file("a.pdf")} << "";
    QTest::newRow("ordinary file") << "" << QList<Attachment>{file("a.pdf")} << "📎 a.pdf";
    QTest::newRow("first file named")
        << "" << QList<Attachment>{file("a.pdf"), file("b.png")} << "📎 a.pdf";
    // The kind outranks the file name: "v.ogg" does not appear in the line.
    QTest::newRow("voice note") << "" << QList<Attachment>{file("v.ogg", "voice")}
                                << "🎤 Голосовое сообщение";
    QTest::newRow("round video") << "" << QList<Attachment>{file("v.mp4", "video")}
                                 << "📹 Видеосообщение";
    QTest::newRow("nothing attached") << "" << QList<Attachment>{} << "";
}

void TestLookupRules::attachmentLine()
{
    Message message;
    QFETCH(QString, content);
    message.content = content;
    QFETCH(QList<Attachment>, attachments);
    message.attachments = attachments;
    QFETCH(QString, line);
    QCOMPARE(cardAttachmentLine(message), line);
}

void TestLookupRules::resultLabel_data()
{
    QTest::addColumn<bool>("guildKnown");
    QTest::addColumn<bool>("channelsLoaded");
    QTest::addColumn<qint64>("channelId");
    QTest::addColumn<QString>("label");

    QTest::newRow("listed channel") << true << true << qint64(101) << "#general";
    QTest::newRow("channel not listed") << true << true << qint64(999) << "#?";
    // The asked channel is 101, the same as in the first row, so the missing list alone turns the
    // label into "#?".
    QTest::newRow("channels not loaded") << true << false << qint64(101) << "#?";
    QTest::newRow("server unknown") << false << false << qint64(101) << "#?";
}

void TestLookupRules::resultLabel()
{
    QFETCH(bool, guildKnown);
    QFETCH(bool, channelsLoaded);
    Guild guild;
    guild.id = 1;
    // Left unset, the server's channel list stands for one that has not been loaded.
    if (channelsLoaded) {
        auto general = std::make_shared<Channel>();
        general->id = 101;
        general->name = QStringLiteral("general");
        guild.channels = QList<ChannelPtr>{general};
    }
    QFETCH(qint64, channelId);
    QFETCH(QString, label);
    QCOMPARE(lookup::resultLabel(guildKnown ? &guild : nullptr, channelId), label);
}

// The author's name takes the colour of their highest coloured role in the message's server.
void TestLookupRules::cardNameColor_data()
{
    QTest::addColumn<qint64>("authorId");
    QTest::addColumn<bool>("inGuild");
    QTest::addColumn<bool>("hasColor");
    QTest::addColumn<QString>("color");

    // Ann has red at position 1, green at 5 and an uncoloured role at 9. The top role is passed
    // over for having no colour, and of the other two 5 beats 1, which gives green.
    QTest::newRow("highest coloured role") << qint64(2) << true << true << "#00ff00";
    QTest::newRow("only an uncoloured role") << qint64(3) << true << false << "";
    QTest::newRow("not a member") << qint64(4) << true << false << "";
    // The author is Ann again, so it is the null server that takes the colour away.
    QTest::newRow("conversation: no server") << qint64(2) << false << false << "";
}

void TestLookupRules::cardNameColor()
{
    QFETCH(qint64, authorId);
    QFETCH(bool, inGuild);
    QFETCH(bool, hasColor);
    QFETCH(QString, color);

    Guild guild;
    guild.id = 1;
    Role low;
    low.id = 10;
    low.color = 0xff0000;
    low.position = 1;
    Role high;
    high.id = 11;
    high.color = 0x00ff00;
    high.position = 5;
    Role plain;
    // No colour is set on this role, though it has the highest position of the three.
    plain.id = 12;
    plain.position = 9;
    guild.roles = {low, high, plain};
    Member coloured = person(2, "Ann");
    coloured.roleIds = {10, 11, 12};
    Member uncoloured = person(3, "Bob");
    uncoloured.roleIds = {12};
    // Members are keyed by user id; author 4 has no entry.
    guild.members = {{2, coloured}, {3, uncoloured}};

    Message message;
    message.id = 5;
    message.author.id = authorId;
    message.content = QStringLiteral("hi");
    const QVariantMap card = resultCardMap(message, inGuild ? &guild : nullptr);
    // The flag is checked in every row, the colour only when there is one: an invalid QColor gives
    // the name "#000000", which would pass for black.
    QCOMPARE(card.value("hasNameColor").toBool(), hasColor);
    if (hasColor)
        QCOMPARE(card.value("nameColor").value<QColor>().name(), color);
}

// No GUI application is needed, as QColor is a plain value that works without one.
QTEST_GUILESS_MAIN(TestLookupRules)
#include "tst_lookup_rules.moc"
