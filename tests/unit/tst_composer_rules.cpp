// The composer's rules as tables: the token at the cursor and its suggestions, shortcode
// replacement, encoding mentions and custom emoji, the checks before a send, key routing,
// drafts and the pasted image's name.
#include "composer_rules.h"
#include "emoji/emoji.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace orvell;
using namespace orvell::composer;
using namespace std::chrono_literals;

// Qt Test handles table values through Qt's meta-type system, so both types are registered before
// routeKey_data() uses them as columns. The macro has to stand outside any namespace, hence the
// full names.
Q_DECLARE_METATYPE(orvell::composer::KeyState)
Q_DECLARE_METATYPE(orvell::composer::KeyAction)

namespace {

using Mentions = QHash<QString, qint64>;

// "|" marks the cursor; it is not part of the text.
std::pair<QString, int> atCursor(const QString &marked)
{
    // Precondition: the string holds a marker. Only the first one is taken, so "hi @an|" gives the
    // text "hi @an" and cursor 6.
    const auto cursor = static_cast<int>(marked.indexOf(u'|'));
    Q_ASSERT(cursor >= 0);
    // The index needs no correction after the removal, because the characters before the marker
    // keep their places. remove() changes a string in place, so it works on a copy.
    return {QString(marked).remove(cursor, 1), cursor};
}

// Does not touch avatarId; a test that cares about the picture sets it itself. The colour is the
// one memberSuggestionRow() expects to find in the suggestion.
User user(qint64 id, const QString &display, const QString &name)
{
    User u;
    u.id = id;
    u.displayName = display;
    u.username = name;
    u.avatarColor = 0x3366cc;
    return u;
}

GuildEmoji custom(const QString &name, bool animated = false)
{
    GuildEmoji emoji;
    // The id is just the name's length, so "sm1" and "sm2" both get 3. The tests tell emoji apart
    // by label or file id; one that relies on ids has to set its own.
    emoji.id = name.size();
    emoji.name = name;
    // emojiSuggestions() looks for this value in the custom rows; knownEmoji() overwrites it with
    // kHex.
    emoji.fileId = QString(32, u'a');
    emoji.animated = animated;
    return emoji;
}

// Keeps the order of the list, so comparing the result checks both which suggestions came and how
// they are ordered. memberSuggestions() has to write ::labels because its fetched column of the
// same name hides this function.
QStringList labels(const QList<Suggestion> &list)
{
    QStringList out;
    for (const Suggestion &s : list)
        out.append(s.label);
    return out;
}

const QString kHex = QStringLiteral("0123456789abcdef0123456789abcdef");

// Stands in for the lookup that encode() uses for a name between colons. It knows one still and
// one animated emoji, matched by exact case; nullopt makes encode() leave the text as typed, as in
// "a :nope: b".
std::optional<GuildEmoji> knownEmoji(const QString &name)
{
    if (name == u"kek" || name == u"party") {
        GuildEmoji emoji = custom(name, name == u"party");
        emoji.fileId = kHex;
        return emoji;
    }
    return std::nullopt;
}

// With the list open as well, these rows prove precedence: Enter in an unlocked recording must
// give Consume, where suggesting() gives SuggestApply.
KeyState recording(bool locked)
{
    KeyState s;
    s.recorderBusy = true;
    s.recordingLocked = locked;
    s.suggestionsShown = true; // the recorder still comes first
    return s;
}

// An empty field and an open reply compete with the list here: without it, Up would give EditLast
// and Escape CancelReply. The rows pass only if the list is asked first.
KeyState suggesting()
{
    KeyState s;
    s.suggestionsShown = true;
    s.fieldEmpty = true;
    s.replying = true;
    return s;
}

// Relies on KeyState's defaults leaving the recorder and the list off, so that the field, the
// reply, the modifiers and auto-repeat decide the action.
KeyState typing(bool empty, bool replying = false)
{
    KeyState s;
    s.fieldEmpty = empty;
    s.replying = replying;
    return s;
}

} // namespace

// Qt Test runs a slot once per row of the table built by the slot of the same name plus _data, and
// QFETCH finds a value by its column name. Several slots share their name with the function under
// test, so those calls need composer:: or they would resolve to the slot itself. A streamed value
// must have exactly the column's type, which is why rows spell out qint64(0), Mentions{} or
// int(Qt::Key_A).
class TestComposerRules : public QObject {
    Q_OBJECT

private slots:
    // A token opens only at the start of the text or after whitespace, and reaches from its
    // trigger to the cursor without a space or a second trigger between. start is the trigger's
    // index: in "hi @an|" it is 3.
    void currentToken_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<int>("start"); // -1: no token
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("query");
        QTest::newRow("mention at the start") << "@an|" << 0 << "@"
                                              << "an";
        QTest::newRow("mention after a space") << "hi @an|" << 3 << "@"
                                               << "an";
        // The trigger alone is already a token, with an empty query; memberSuggestions_data()
        // expects all other members for it.
        QTest::newRow("bare trigger") << "hi @|" << 3 << "@"
                                      << "";
        QTest::newRow("emoji") << "ok :sm|" << 3 << ":"
                               << "sm";
        QTest::newRow("cursor inside the text") << "hi @an| there" << 3 << "@"
                                                << "an";
        QTest::newRow("after a line break") << "hi\n@an|" << 3 << "@"
                                            << "an";
        // A check for the plain space character alone would miss this one.
        QTest::newRow("after a no-break space") << "hi\u00A0@an|" << 3 << "@"
                                                << "an";
        QTest::newRow("inside a word") << "mail@an|" << -1 << ""
                                       << "";
        QTest::newRow("a space ends it") << "@an |" << -1 << ""
                                         << "";
        // "$" would still see "@an" before the final line break.
        QTest::newRow("cursor on the next line") << "@an\n|" << -1 << ""
                                                 << "";
        // Neither trigger qualifies: the colon follows a letter, and the query of "@" cannot run
        // across a colon.
        QTest::newRow("second trigger in the word") << "@an:x|" << -1 << ""
                                                    << "";
        QTest::newRow("empty") << "|" << -1 << ""
                               << "";
    }
    void currentToken()
    {
        QFETCH(QString, marked);
        QFETCH(int, start);
        QFETCH(QString, trigger);
        QFETCH(QString, query);
        const auto [text, cursor] = atCursor(marked);
        const std::optional<Token> token = composer::currentToken(text, cursor);
        // In a row with start -1 the other columns are fillers, and the return below keeps the
        // empty optional from being dereferenced.
        QCOMPARE(token.has_value(), start >= 0);
        if (!token)
            return;
        QCOMPARE(token->start, start);
        QCOMPARE(QString(token->trigger), trigger);
        QCOMPARE(token->query, query);
    }

    // A match needs a known name and the cursor right behind its closing colon. Unlike a mention
    // token, it may begin in the middle of a word. The empty column can stand for "no match"
    // because a real replacement puts in at least the emoji.
    void shortcode_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("replaced"); // empty: left alone
        QTest::newRow("closing colon completes it") << "hi :smile:|"
                                                    << "hi 😄";
        QTest::newRow("text after the cursor stays") << ":joy:| there"
                                                     << "😂 there";
        QTest::newRow("glued to a word") << "ha:joy:|"
                                         << "ha😂";
        QTest::newRow("not closed yet") << "hi :smile|"
                                        << "";
        QTest::newRow("unknown name") << "hi :nosuchthing:|"
                                      << "";
        QTest::newRow("one letter") << ":s:|"
                                    << "";
        // Replacement goes by exact case, while the suggestions ignore it: emojiSuggestions_data()
        // expects "KE" to find kek.
        QTest::newRow("upper case is not a shortcode") << ":Smile:|"
                                                       << "";
        QTest::newRow("cursor before the closing colon") << ":smile|:"
                                                         << "";
    }
    void shortcode()
    {
        QFETCH(QString, marked);
        QFETCH(QString, replaced);
        const auto [text, cursor] = atCursor(marked);
        const std::optional<Shortcode> found = shortcodeAt(text, cursor);
        QCOMPARE(found.has_value(), !replaced.isEmpty());
        if (found) {
            QCOMPARE(found->end, cursor);
            // Applies the result to the text. For "hi :smile:|" start is 3 and end is 10, so "hi "
            // is kept, the emoji follows, and nothing comes after it.
            QCOMPARE(text.left(found->start) + found->emoji + text.mid(found->end), replaced);
        }
    }

    // Matching ignores case and looks at both names, and the result keeps the members' order. User
    // 1 is the one typing and is left out even when the query fits.
    void memberSuggestions_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("empty query lists everyone but me")
            << "" << QStringList{"Анна", "Борис", "Анна Петрова"};
        QTest::newRow("display name, any case") << "АН" << QStringList{"Анна", "Анна Петрова"};
        // The display name is Cyrillic, so only the user name boris_k can match.
        QTest::newRow("user name") << "bor" << QStringList{"Борис"};
        QTest::newRow("my own name finds nobody") << "mine" << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void memberSuggestions()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, labels);
        const QList<User> members{user(2, "Анна", "anna"), user(1, "Я", "mine"),
                                  user(3, "Борис", "boris_k"), user(4, "Анна Петрова", "apetrova")};
        // The custom emoji would turn up in the row with the empty query if "@" listed emoji too.
        const QList<Suggestion> found =
            suggestionsFor({0, u'@', query}, members, 1, {custom("anna_emoji")});
        QCOMPARE(::labels(found), labels);
    }

    void memberSuggestionRow()
    {
        User anna = user(4, "Анна Петрова", "apetrova");
        anna.avatarId = kHex;
        // The query fits the second word, so a match need not begin the display name.
        const QList<Suggestion> found = suggestionsFor({0, u'@', "пет"}, {anna}, 1, {});
        QCOMPARE(found.size(), 1);
        const Suggestion &s = found.front();
        QCOMPARE(s.secondary, QStringLiteral("apetrova"));
        // The text to insert carries the display name, not the user name, and the space ends the
        // token. "@" plus a name is also the form that encode() replaces.
        QCOMPARE(s.insert, QStringLiteral("@Анна Петрова "));
        QCOMPARE(s.userId, qint64(4));
        QCOMPARE(s.avatarId, std::optional<QString>(kHex));
        QCOMPARE(s.avatarColor, 0x3366cc);
        QCOMPARE(s.initials, anna.initials());
        // A member's row leaves the emoji fields empty, just as emojiSuggestions() expects userId
        // 0 in an emoji's row.
        QVERIFY(s.emoji.isEmpty() && s.emojiFileId.isEmpty());
    }

    void memberSuggestionsStopAtEight()
    {
        QList<User> members;
        // Ids run from 11 to 22, so nobody is left out as user 1, and only the limit shortens the
        // list from twelve to eight.
        for (int i = 1; i <= 12; ++i)
            members.append(user(i + 10, QStringLiteral("Участник %1").arg(i), "u"));
        const QList<Suggestion> found = suggestionsFor({0, u'@', ""}, members, 1, {});
        QCOMPARE(found.size(), 8);
        QCOMPARE(found.back().label, QStringLiteral("Участник 8"));
    }

    // A query needs two letters. Then up to five matching custom emoji come first, and standard
    // ones fill the list up to eight. customShown is the number of custom rows expected at the
    // front.
    void emojiSuggestions_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("customs");
        QTest::addColumn<int>("customShown");
        QTest::newRow("one letter lists nothing") << "k" << QStringList{"kek"} << 0;
        QTest::newRow("custom first, any case") << "KE" << QStringList{"pepe", "kek", "KEKW"} << 2;
        // All six match; dropping the sixth leaves three places for standard emoji.
        QTest::newRow("five custom at most")
            << "sm" << QStringList{"sm1", "sm2", "sm3", "sm4", "sm5", "sm6"} << 5;
        QTest::newRow("standard only") << "sm" << QStringList{"pepe"} << 0;
    }
    void emojiSuggestions()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, customs);
        QFETCH(int, customShown);
        QList<GuildEmoji> emojis;
        for (const QString &name : customs)
            emojis.append(custom(name, name == u"KEKW"));
        // The member named kek fits the query "KE", so the userId check below would fail if ":"
        // listed people.
        const QList<Suggestion> found =
            suggestionsFor({0, u':', query}, {user(2, "kek", "kek")}, 1, emojis);
        if (query.size() < 2) {
            QVERIFY(found.isEmpty());
            return;
        }
        // The standard part is compared with searchEmoji() itself, so this test checks how the two
        // lists are joined, not what the search finds. With five custom and eight standard hits
        // the size is min(8, 13) = 8.
        const QList<EmojiInfo> standard = searchEmoji(query, 8);
        QCOMPARE(found.size(), std::min<qsizetype>(8, customShown + standard.size()));
        for (int i = 0; i < found.size(); ++i) {
            const Suggestion &s = found.at(i);
            QCOMPARE(s.userId, qint64(0));
            if (i < customShown) {
                QVERIFY(s.label.toLower().contains(query.toLower()));
                // A custom emoji is inserted by name and turned into a token by encode(), while a
                // standard one is inserted as the character itself, with no space added.
                QCOMPARE(s.insert, s.label + u' ');
                QCOMPARE(s.emojiFileId, QString(32, u'a'));
                QCOMPARE(s.emojiAnimated, s.label == u":KEKW:");
            } else {
                const EmojiInfo &info = standard.at(i - customShown);
                QCOMPARE(s.label, u':' + info.shortcodes.front() + u':');
                QCOMPARE(s.insert, info.emoji);
                QCOMPARE(s.emoji, info.emoji);
            }
        }
        // Only the "KE" row expects two custom emoji; it fixes their order as the one they were
        // given in.
        if (customShown == 2)
            QCOMPARE(::labels(found.mid(0, 2)), (QStringList{":kek:", ":KEKW:"}));
    }

    // A replacement must not touch what an earlier one wrote. With the digit names, "@12 @1" first
    // becomes "<@1> @1"; a second pass over that text for "@1" would give "<<@12>> <@12>".
    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Mentions>("mentions");
        QTest::addColumn<QString>("encoded");
        // QHash has no fixed order, so the longer name has to win whatever order the map yields.
        // Trying the short one first on "@Анна Петрова" would give "<@2> Петрова".
        const Mentions anna{{"Анна", 2}, {"Анна Петрова", 4}};
        QTest::newRow("mention") << "привет, @Борис!" << Mentions{{"Борис", 3}} << "привет, <@3>!";
        QTest::newRow("a name and its longer form, longer first")
            << "@Анна Петрова и @Анна" << anna << "<@4> и <@2>";
        QTest::newRow("a name and its longer form, shorter first")
            << "@Анна, @Анна Петрова" << anna << "<@2>, <@4>";
        QTest::newRow("every occurrence")
            << "@Борис @Борис" << Mentions{{"Борис", 3}} << "<@3> <@3>";
        QTest::newRow("not chosen stays") << "@Вера" << Mentions{{"Борис", 3}} << "@Вера";
        // A name of digits must not match inside a token already written.
        QTest::newRow("digit names") << "@12 @1" << Mentions{{"1", 12}, {"12", 1}} << "<@1> <@12>";
        // The id is above 2^53, where a double no longer holds every whole number, so a detour
        // through one could change its digits.
        QTest::newRow("big id") << "@Борис" << Mentions{{"Борис", 1234567890123456789}}
                                << "<@1234567890123456789>";
        QTest::newRow("custom emoji")
            << "смотри :kek:" << Mentions{} << "смотри <:kek:" + kHex + ">";
        QTest::newRow("animated") << ":party:" << Mentions{} << "<a:party:" + kHex + ">";
        // The letter before the colon is ordinary text here; an "a" belongs to a token only right
        // after "<".
        QTest::newRow("right after a Latin a")
            << "ha:kek:" << Mentions{} << "ha<:kek:" + kHex + ">";
        // The two colons in the middle belong to different names: the first match uses up one, the
        // second match the other.
        QTest::newRow("two in a row")
            << ":kek::kek:" << Mentions{} << "<:kek:" + kHex + "><:kek:" + kHex + ">";
        QTest::newRow("unknown name stays") << "a :nope: b" << Mentions{} << "a :nope: b";
        // A token contains ":kek:" itself, so encoding it again would nest a second token inside
        // the first.
        QTest::newRow("written token stays")
            << "<:kek:" + kHex + ">" << Mentions{} << "<:kek:" + kHex + ">";
        QTest::newRow("written animated token stays")
            << "<a:party:" + kHex + ">" << Mentions{} << "<a:party:" + kHex + ">";
        QTest::newRow("mention and emoji")
            << "@Борис :kek:" << Mentions{{"Борис", 3}} << "<@3> <:kek:" + kHex + ">";
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(Mentions, mentions);
        QFETCH(QString, encoded);
        QCOMPARE(composer::encode(text, mentions, knownEmoji), encoded);
    }

    void preflight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Mentions>("mentions");
        QTest::addColumn<qint64>("slowmodeMs");
        QTest::addColumn<QString>("refusal");
        const QString tooLong = QStringLiteral("Сообщение длиннее 4000 символов");
        QTest::newRow("4000 is sent") << QString(4000, u'x') << Mentions{} << qint64(0) << "";
        QTest::newRow("4001 is refused")
            << QString(4001, u'x') << Mentions{} << qint64(0) << tooLong;
        // 2000 letters and 1001 emoji of two UTF-16 code units each make 4002 units, though only
        // 3001 characters.
        QTest::newRow("4000 code units, not characters")
            << QString(2000, u'x') + QString("😀").repeated(1001) << Mentions{} << qint64(0)
            << tooLong;
        // Only 3993 units are typed, but "@A" grows from 2 to 21 ("<@", 18 digits, ">"), so the
        // encoded text has 3990 + 1 + 21 = 4012.
        QTest::newRow("mentions expand past 4000")
            << QString(3990, u'x') + " @A" << Mentions{{"A", 123456789012345678}} << qint64(0)
            << tooLong;
        // The wait is rounded up to whole seconds: 59.2 s becomes 60, shown as 1:00. Rounding down
        // would name a moment when sending is still refused.
        QTest::newRow("slow mode") << "hi" << Mentions{} << qint64(59'200)
                                   << "Медленный режим: следующее сообщение через 1:00";
        QTest::newRow("length is told before slow mode")
            << QString(4001, u'x') << Mentions{} << qint64(5'000) << tooLong;
    }
    void preflight()
    {
        QFETCH(QString, text);
        QFETCH(Mentions, mentions);
        QFETCH(qint64, slowmodeMs);
        QFETCH(QString, refusal);
        // The text is encoded first, because the limit counts what is sent and not what is typed.
        // An empty refusal means the message may go.
        QCOMPARE(sendRefusal(composer::encode(text, mentions, knownEmoji),
                             std::chrono::milliseconds(slowmodeMs)),
                 refusal);
        QCOMPARE(waitForUploadsText(), QStringLiteral("Дождитесь окончания загрузки файлов"));
    }

    // The recorder is asked first, then the list, then the rules for ordinary typing. repeat marks
    // the auto-repeated presses of a held key. Consume swallows a key, while Pass leaves it to the
    // field.
    void routeKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<KeyState>("state");
        QTest::addColumn<KeyAction>("action");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int keypad = Qt::KeypadModifier;
        using A = KeyAction;

        QTest::newRow("recording: Escape cancels")
            << int(Qt::Key_Escape) << none << false << recording(false) << A::RecordingCancel;
        QTest::newRow("recording: held Escape")
            << int(Qt::Key_Escape) << none << true << recording(false) << A::Consume;
        QTest::newRow("recording locked: Enter sends")
            << int(Qt::Key_Return) << none << false << recording(true) << A::RecordingSend;
        // Keypad Enter arrives with KeypadModifier set, so that flag must not count as a held
        // modifier. The other keypad rows rest on the same rule.
        QTest::newRow("recording locked: keypad Enter sends")
            << int(Qt::Key_Enter) << keypad << false << recording(true) << A::RecordingSend;
        QTest::newRow("recording unlocked: Enter does nothing")
            << int(Qt::Key_Return) << none << false << recording(false) << A::Consume;
        QTest::newRow("recording: letters do nothing")
            << int(Qt::Key_A) << none << false << recording(true) << A::Consume;

        QTest::newRow("list: Down")
            << int(Qt::Key_Down) << none << false << suggesting() << A::SuggestNext;
        // Holding the key walks on through the list, whereas a held Escape or Enter must not act
        // twice.
        QTest::newRow("list: held Down")
            << int(Qt::Key_Down) << none << true << suggesting() << A::SuggestNext;
        QTest::newRow("list: Up, even in an empty field")
            << int(Qt::Key_Up) << none << false << suggesting() << A::SuggestPrevious;
        QTest::newRow("list: Enter applies")
            << int(Qt::Key_Return) << none << false << suggesting() << A::SuggestApply;
        QTest::newRow("list: keypad Enter applies")
            << int(Qt::Key_Enter) << keypad << false << suggesting() << A::SuggestApply;
        QTest::newRow("list: Tab applies")
            << int(Qt::Key_Tab) << none << false << suggesting() << A::SuggestApply;
        QTest::newRow("list: Escape closes before the reply")
            << int(Qt::Key_Escape) << none << false << suggesting() << A::SuggestClose;
        // The list takes only its own keys; others fall through to the ordinary rules, so a letter
        // gives Pass and Ctrl+V still gives Paste.
        QTest::newRow("list: letters reach the field")
            << int(Qt::Key_A) << none << false << suggesting() << A::Pass;
        QTest::newRow("list: Ctrl+V still pastes")
            << int(Qt::Key_V) << ctrl << false << suggesting() << A::Paste;

        QTest::newRow("Enter sends")
            << int(Qt::Key_Return) << none << false << typing(false) << A::Send;
        QTest::newRow("keypad Enter sends")
            << int(Qt::Key_Enter) << keypad << false << typing(false) << A::Send;
        QTest::newRow("Ctrl+Enter sends")
            << int(Qt::Key_Return) << ctrl << false << typing(false) << A::Send;
        QTest::newRow("Shift+Enter breaks the line")
            << int(Qt::Key_Return) << shift << false << typing(false) << A::NewLine;
        QTest::newRow("Shift+keypad Enter breaks the line")
            << int(Qt::Key_Enter) << (shift | keypad) << false << typing(false) << A::NewLine;
        // The field is empty, as it is once the first press has sent the text. Passing the repeats
        // on would let the field add line breaks.
        QTest::newRow("held Enter sends nothing more")
            << int(Qt::Key_Return) << none << true << typing(true) << A::Consume;
        QTest::newRow("held Shift+Enter goes on breaking lines")
            << int(Qt::Key_Return) << shift << true << typing(false) << A::Pass;
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << false << typing(false) << A::Paste;
        // The repeat is swallowed rather than passed, since the field could otherwise paste on its
        // own.
        QTest::newRow("held Ctrl+V")
            << int(Qt::Key_V) << ctrl << true << typing(false) << A::Consume;
        QTest::newRow("Ctrl+Shift+V is the field's")
            << int(Qt::Key_V) << (ctrl | shift) << false << typing(false) << A::Pass;
        // EditLast needs an empty field, a first press and no modifier except the keypad flag; the
        // rows below break these conditions one at a time.
        QTest::newRow("Up in an empty field edits")
            << int(Qt::Key_Up) << none << false << typing(true) << A::EditLast;
        // Qt sets this flag for arrow keys on macOS.
        QTest::newRow("Up with the keypad flag")
            << int(Qt::Key_Up) << keypad << false << typing(true) << A::EditLast;
        QTest::newRow("Up with text moves the cursor")
            << int(Qt::Key_Up) << none << false << typing(false) << A::Pass;
        QTest::newRow("Shift+Up is the field's")
            << int(Qt::Key_Up) << shift << false << typing(true) << A::Pass;
        QTest::newRow("held Up") << int(Qt::Key_Up) << none << true << typing(true) << A::Pass;
        QTest::newRow("Escape cancels the reply")
            << int(Qt::Key_Escape) << none << false << typing(false, true) << A::CancelReply;
        QTest::newRow("Escape without a reply")
            << int(Qt::Key_Escape) << none << false << typing(false) << A::Pass;
        QTest::newRow("Tab without a list")
            << int(Qt::Key_Tab) << none << false << typing(false) << A::Pass;
    }
    void routeKey()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, repeat);
        QFETCH(KeyState, state);
        QFETCH(KeyAction, action);
        QCOMPARE(composer::routeKey(key, Qt::KeyboardModifiers(mods), repeat, state), action);
    }

    void draftJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Mentions>("mentions");
        QTest::addColumn<QString>("json"); // empty: the key is removed
        QTest::newRow("text") << "привет" << Mentions{} << R"({"t":"привет"})";
        // Fixes the stored layout: compact, "m" before "t", and no "m" at all without mentions, as
        // in the row above. The long id must come out digit for digit.
        QTest::newRow("with mentions") << "@Анна hi" << Mentions{{"Анна", 1234567890123456789}}
                                       << R"({"m":{"Анна":1234567890123456789},"t":"@Анна hi"})";
        // Whitespace alone counts as no text, and leftover mentions do not save such a draft.
        QTest::newRow("blank") << " \n\t" << Mentions{{"Анна", 2}} << "";
        QTest::newRow("empty") << "" << Mentions{} << "";
    }
    void draftJson()
    {
        QFETCH(QString, text);
        QFETCH(Mentions, mentions);
        QFETCH(QString, json);
        const Draft draft{text, mentions};
        const std::optional<QString> stored = composer::draftJson(draft);
        QCOMPARE(stored.has_value(), !json.isEmpty());
        if (!stored)
            return;
        QCOMPARE(*stored, json);
        // Reads the stored text back, so changing the format on one side only fails here.
        QCOMPARE(composer::parseDraft(*stored), std::optional<Draft>(draft));
    }

    // A missing key is tolerated, a wrong type is not: one bad mention rejects the whole draft,
    // text included. The text and mentions of invalid rows are not compared.
    void parseDraft_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Mentions>("mentions");
        QTest::newRow("text and a 64-bit id")
            << R"({"t":"hi @Анна","m":{"Анна":1234567890123456789}})" << true << "hi @Анна"
            << Mentions{{"Анна", 1234567890123456789}};
        QTest::newRow("no text") << R"({"m":{"A":2}})" << true << "" << Mentions{{"A", 2}};
        // 2.0 is a whole number and is taken as 2, while 1.5 in the last row is refused rather
        // than cut to 1.
        QTest::newRow("whole number written with a point")
            << R"({"t":"x","m":{"A":2.0}})" << true << "x" << Mentions{{"A", 2}};
        QTest::newRow("other keys are ignored")
            << R"({"t":"x","v":3})" << true << "x" << Mentions{};
        QTest::newRow("not JSON") << "{t:" << false << "" << Mentions{};
        QTest::newRow("nothing") << "" << false << "" << Mentions{};
        // This is well-formed JSON, but the root has to be an object.
        QTest::newRow("an array") << R"(["t"])" << false << "" << Mentions{};
        QTest::newRow("text not a string") << R"({"t":5})" << false << "" << Mentions{};
        QTest::newRow("mentions not an object")
            << R"({"t":"x","m":[2]})" << false << "" << Mentions{};
        QTest::newRow("id as text") << R"({"t":"x","m":{"A":"2"}})" << false << "" << Mentions{};
        QTest::newRow("id with a fraction")
            << R"({"t":"x","m":{"A":1.5}})" << false << "" << Mentions{};
    }
    void parseDraft()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        QFETCH(Mentions, mentions);
        const std::optional<Draft> draft = composer::parseDraft(json);
        QCOMPARE(draft.has_value(), valid);
        if (draft) {
            QCOMPARE(draft->text, text);
            QCOMPARE(draft->mentions, mentions);
        }
    }

    void screenshotName_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QString>("name");
        // Single digits are padded, so the names sort by time. The time has hyphens because
        // Windows does not allow colons in file names.
        QTest::newRow("morning") << QDateTime(QDate(2026, 3, 7), QTime(9, 5, 0))
                                 << "screenshot-2026-03-07T09-05-00.png";
        // 58.999 s stays 58; rounding would name the next second.
        QTest::newRow("milliseconds are dropped")
            << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 999))
            << "screenshot-2026-12-31T23-59-58.png";
    }
    void screenshotName()
    {
        QFETCH(QDateTime, local);
        QFETCH(QString, name);
        QCOMPARE(composer::screenshotName(local), name);
    }

    void fileKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("video");
        QTest::newRow("png, upper case") << "Shot.PNG" << true << false;
        QTest::newRow("jpeg") << "photo.jpeg" << true << false;
        QTest::newRow("webp") << "sticker.webp" << true << false;
        QTest::newRow("mov, mixed case") << "clip.MoV" << false << true;
        QTest::newRow("mkv") << "film.mkv" << false << true;
        QTest::newRow("only the end counts") << "photo.png.txt" << false << false;
        // The whole name equals a known ending, but without a dot it is not one.
        QTest::newRow("no dot") << "jpeg" << false << false;
    }
    void fileKinds()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        QFETCH(bool, video);
        QCOMPARE(isImageName(name), image);
        QCOMPARE(isVideoName(name), video);
        QCOMPARE(isMediaName(name), image || video);
    }

    void stripFooter()
    {
        // With a first number of 0 the hint is shown and the total of 3 does not appear.
        QCOMPARE(composer::stripFooter(0, 3), QStringLiteral("Подпись можно написать ниже"));
        QCOMPARE(composer::stripFooter(2, 5), QStringLiteral("Загружается 2 из 5"));
    }
};

QTEST_MAIN(TestComposerRules)
#include "tst_composer_rules.moc"
