/*
 * Decides what the composer does with text, keys and drafts, as functions that keep no state
 * between calls beyond their compiled patterns. While the user types, currentToken finds the word
 * at the cursor and suggestionsFor turns it into rows, while shortcodeAt looks for a finished
 * shortcode to replace. For a send, encode writes the wire text first and sendRefusal then judges
 * that result, because the length limit counts encoded text. routeKey only names an action and
 * leaves carrying it out to the caller. draftJson and parseDraft are a pair and must change
 * together.
 */
#include "composer_rules.h"

#include "chat_format.h"
#include "emoji/emoji.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <limits>

namespace orvell::composer {

namespace {

// Looks at the name alone, never at the file's content; a name that is nothing but the ending
// matches too.
bool endsWithAny(const QString &name, std::initializer_list<QLatin1StringView> endings)
{
    return std::any_of(endings.begin(), endings.end(), [&](QLatin1StringView ending) {
        return name.endsWith(ending, Qt::CaseInsensitive);
    });
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A JSON number with a whole value, read without losing 64-bit ids.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    // toInteger returns this default for a number that is not whole or does not fit, so 1.5 comes
    // back as none. Zero stays a valid result, which a default of 0 would have hidden.
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    if (!value.isDouble())
        return std::nullopt;
    const qint64 integer = value.toInteger(none);
    if (integer == none)
        return std::nullopt;
    return integer;
}

} // namespace

QString waitForUploadsText()
{
    return QStringLiteral("Дождитесь окончания загрузки файлов");
}

QString tooLongText()
{
    return QStringLiteral("Сообщение длиннее 4000 символов");
}

QString slowmodeText(std::chrono::milliseconds left)
{
    return QStringLiteral("Медленный режим: следующее сообщение через ") + slowmodeCountdown(left);
}

std::optional<Token> currentToken(const QString &text, int cursor)
{
    // \z rather than $: "$" also matches before a final line break, which would offer
    // suggestions for the word above the cursor's line. Unicode properties make \s cover
    // no-break and other spaces too.
    static const QRegularExpression pattern(QStringLiteral(R"((^|\s)([@:])([^\s@:]*)\z)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // A cursor outside the text is pulled to its nearest end, so a stale position cannot read out
    // of range.
    const qsizetype end = std::clamp<qsizetype>(cursor, 0, text.size());
    const QRegularExpressionMatch match = pattern.match(QStringView(text).left(end));
    if (!match.hasMatch())
        return std::nullopt;
    // Group 1 is empty at the start of the text or holds the one space before the trigger, so its
    // end is the trigger's position. For "hi @an" with the cursor at 6, the space sits at 2 and
    // the token is start 3, trigger "@", query "an".
    return Token{static_cast<int>(match.capturedEnd(1)), match.capturedView(2).at(0),
                 match.captured(3)};
}

std::optional<Shortcode> shortcodeAt(const QString &text, int cursor)
{
    // Unlike currentToken, this needs no space before the first colon: "ok:smile:" with the cursor
    // at 9 gives start 2 and end 9 if the name is known. Capital letters do not match.
    static const QRegularExpression pattern(QStringLiteral(R"(:([a-z0-9_+\-]{2,40}):\z)"));
    const qsizetype end = std::clamp<qsizetype>(cursor, 0, text.size());
    const QRegularExpressionMatch match = pattern.match(QStringView(text).left(end));
    if (!match.hasMatch())
        return std::nullopt;
    // A name the emoji table lacks yields nothing, so the typed text stays as it is.
    const std::optional<QString> emoji = emojiByShortcode(match.captured(1));
    if (!emoji)
        return std::nullopt;
    return Shortcode{static_cast<int>(match.capturedStart(0)), static_cast<int>(end), *emoji};
}

QList<Suggestion> suggestionsFor(const Token &token, const QList<User> &members, qint64 meId,
                                 const QList<GuildEmoji> &customEmojis)
{
    QList<Suggestion> found;
    const QString query = token.query.toLower();
    // Matches anywhere in either name, ignoring case. An empty query is contained in every name,
    // so a bare "@" lists the first eight members other than the user.
    if (token.trigger == u'@') {
        for (const User &user : members) {
            if (found.size() == kMaxSuggestions)
                break;
            if (user.id == meId)
                continue;
            if (!user.displayName.toLower().contains(query) &&
                !user.username.toLower().contains(query))
                continue;
            Suggestion s;
            s.label = user.displayName;
            s.secondary = user.username;
            // The inserted text carries the name, not the id; encode finds it again through the
            // mentions map. The space at the end stops currentToken from matching, which ends the
            // token.
            s.insert = u'@' + user.displayName + u' ';
            s.userId = user.id;
            s.avatarId = user.avatarId;
            s.avatarColor = user.avatarColor;
            s.initials = user.initials();
            found.append(s);
        }
        return found;
    }
    // One letter after the colon is too little to search on: ":s" gives no rows, ":sm" may.
    if (token.trigger != u':' || query.size() < 2)
        return found;
    // Custom emoji come first but stop at five, so at least three of the eight rows remain for
    // standard ones.
    for (const GuildEmoji &custom : customEmojis) {
        if (found.size() == kMaxCustomSuggestions)
            break;
        if (!custom.name.toLower().contains(query))
            continue;
        Suggestion s;
        s.label = u':' + custom.name + u':';
        s.insert = u':' + custom.name + QStringLiteral(": ");
        s.emojiFileId = custom.fileId;
        s.emojiAnimated = custom.animated;
        found.append(s);
    }
    // The limit here is on the whole list: after five custom rows at most three standard ones are
    // added, after none up to eight.
    for (const EmojiInfo &info : searchEmoji(token.query, kMaxSuggestions)) {
        if (found.size() == kMaxSuggestions)
            break;
        Suggestion s;
        s.label = u':' + info.shortcodes.value(0) + u':';
        s.emoji = info.emoji;
        s.insert = info.emoji;
        found.append(s);
    }
    return found;
}

QString encode(const QString &text, const QHash<QString, qint64> &mentions,
               const std::function<std::optional<GuildEmoji>(const QString &name)> &customByName)
{
    // One pass, trying the longest name first at each "@": "@Анна Петрова" is never read as
    // "@Анна" followed by text, and a token already written is never matched again.
    QStringList names;
    // An empty name is a prefix of any text and would turn every "@" without a longer match into a
    // mention, so it is left out.
    for (auto it = mentions.cbegin(); it != mentions.cend(); ++it) {
        if (!it.key().isEmpty())
            names.append(it.key());
    }
    // The order among names of equal length only makes the result independent of the hash's order;
    // two different names of one length cannot both begin the same text.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    QString mentioned;
    mentioned.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == u'@') {
            const QStringView rest = QStringView(text).mid(i + 1);
            const auto name = std::find_if(names.cbegin(), names.cend(),
                                           [&](const QString &n) { return rest.startsWith(n); });
            if (name != names.cend()) {
                // With "Ann" mapped to 7, "hi @Ann!" becomes "hi <@7>!": the index jumps from 3 to
                // 7, past the "@" and the three letters, so the name is not copied as well.
                mentioned += QStringLiteral("<@") + QString::number(mentions.value(*name)) + u'>';
                i += 1 + name->size();
                continue;
            }
        }
        mentioned += text.at(i);
        ++i;
    }

    // Only the inside of a written token ("<:name:…>", "<a:name:…>") is left alone; a name
    // after any other letter, "a" included ("ha:kek:"), is a shortcode.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!<|<a):([a-zA-Z0-9_]{2,32}):(?![0-9a-f]{32}>))"));
    // Without a lookup the mentions are still encoded and shortcodes stay as typed.
    if (!customByName)
        return mentioned;
    QString encoded;
    encoded.reserve(mentioned.size());
    // Everything in `mentioned` before this index is already in `encoded`. An unknown name skips
    // ahead without moving it, so its text goes along with the next copied stretch.
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(mentioned);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const std::optional<GuildEmoji> emoji = customByName(match.captured(1));
        if (!emoji)
            continue;
        encoded += QStringView(mentioned).mid(copied, match.capturedStart(0) - copied);
        encoded += emoji->token();
        copied = match.capturedEnd(0);
    }
    // The tail after the last replacement, or the whole text when nothing was replaced.
    encoded += QStringView(mentioned).mid(copied);
    return encoded;
}

QString sendRefusal(const QString &encoded, std::chrono::milliseconds slowmodeLeft)
{
    // Exactly 4000 units pass and 4001 do not. Length is checked before the wait, so a text that
    // is too long is reported as such even in slow mode.
    if (encoded.size() > kMaxLength)
        return tooLongText();
    if (slowmodeLeft.count() > 0)
        return slowmodeText(slowmodeLeft);
    return {};
}

// The order of the checks is the precedence: recorder, suggestions, key repeat, then the ordinary
// keys. With both a list and a reply open, the first Escape closes the list and the next one
// cancels the reply.
KeyAction routeKey(int key, Qt::KeyboardModifiers mods, bool autoRepeat, const KeyState &state)
{
    const bool enter = isEnter(key);
    // Arrows and keypad keys carry the keypad flag on some systems; it changes nothing here.
    const Qt::KeyboardModifiers plain = mods & ~Qt::KeypadModifier;
    // Control must be the only modifier besides the keypad flag; Ctrl+Shift+V is not taken as this
    // paste.
    const bool paste = key == Qt::Key_V && plain == Qt::ControlModifier;

    // While the recorder is busy no key reaches the field. Enter sends only a locked recording,
    // and a held key does nothing, so one long press cannot act twice.
    if (state.recorderBusy) {
        if (!autoRepeat && key == Qt::Key_Escape)
            return KeyAction::RecordingCancel;
        if (!autoRepeat && enter && state.recordingLocked)
            return KeyAction::RecordingSend;
        return KeyAction::Consume;
    }
    // Tested before the key repeat, so a held arrow keeps moving through the list. Modifiers are
    // not looked at: Shift+Enter applies the suggestion too. Other keys fall through, which lets
    // typing continue with the list open.
    if (state.suggestionsShown) {
        if (key == Qt::Key_Down)
            return KeyAction::SuggestNext;
        if (key == Qt::Key_Up)
            return KeyAction::SuggestPrevious;
        if (enter || key == Qt::Key_Tab)
            return KeyAction::SuggestApply;
        if (key == Qt::Key_Escape)
            return KeyAction::SuggestClose;
    }
    if (autoRepeat) {
        // A held Enter must not type line breaks into the field a send has just cleared, and a
        // held Ctrl+V must not fall back to the field's text-only paste.
        if ((enter && !(mods & Qt::ShiftModifier)) || paste)
            return KeyAction::Consume;
        return KeyAction::Pass;
    }
    if (paste)
        return KeyAction::Paste;
    if (enter)
        return (mods & Qt::ShiftModifier) ? KeyAction::NewLine : KeyAction::Send;
    // Only in an empty field; otherwise Up passes through and can move the caret.
    if (key == Qt::Key_Up && plain == Qt::NoModifier && state.fieldEmpty)
        return KeyAction::EditLast;
    if (key == Qt::Key_Escape && state.replying)
        return KeyAction::CancelReply;
    return KeyAction::Pass;
}

std::optional<QString> draftJson(const Draft &draft)
{
    // Trimming serves this test only; a draft with visible text is stored with its spaces.
    // Mentions alone do not make a draft.
    if (draft.text.trimmed().isEmpty())
        return std::nullopt;
    QJsonObject object{{QStringLiteral("t"), draft.text}};
    if (!draft.mentions.isEmpty()) {
        QJsonObject mentions;
        for (auto it = draft.mentions.cbegin(); it != draft.mentions.cend(); ++it)
            mentions.insert(it.key(), it.value());
        object.insert(QStringLiteral("m"), mentions);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<Draft> parseDraft(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Draft draft;
    // A missing "t" reads as empty text, while one of another type rejects the draft.
    const QJsonValue text = object.value(QStringLiteral("t"));
    if (!text.isUndefined() && !text.isString())
        return std::nullopt;
    draft.text = text.toString();
    const QJsonValue mentions = object.value(QStringLiteral("m"));
    if (mentions.isUndefined())
        return draft;
    if (!mentions.isObject())
        return std::nullopt;
    const QJsonObject names = mentions.toObject();
    // One bad id rejects everything: {"t":"hi","m":{"Ann":1.5}} gives none, not a draft without
    // Ann.
    for (auto it = names.begin(); it != names.end(); ++it) {
        const std::optional<qint64> id = integerOf(it.value());
        if (!id)
            return std::nullopt;
        draft.mentions.insert(it.key(), *id);
    }
    return draft;
}

QString screenshotName(const QDateTime &local)
{
    // The time uses dashes because Windows file names cannot contain colons; the quotes make the T
    // literal.
    return QStringLiteral("screenshot-") + local.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss")) +
           QStringLiteral(".png");
}

bool isImageName(const QString &name)
{
    return endsWithAny(name, {QLatin1StringView(".png"), QLatin1StringView(".jpg"),
                              QLatin1StringView(".jpeg"), QLatin1StringView(".gif"),
                              QLatin1StringView(".webp")});
}

bool isVideoName(const QString &name)
{
    return endsWithAny(name, {QLatin1StringView(".mp4"), QLatin1StringView(".mov"),
                              QLatin1StringView(".webm"), QLatin1StringView(".mkv")});
}

bool isMediaName(const QString &name)
{
    return isImageName(name) || isVideoName(name);
}

QString stripFooter(int uploading, int total)
{
    // With nothing uploading the line invites a caption instead; otherwise 2 and 5 give
    // "Загружается 2 из 5".
    if (uploading <= 0)
        return QStringLiteral("Подпись можно написать ниже");
    return QStringLiteral("Загружается %1 из %2").arg(uploading).arg(total);
}

} // namespace orvell::composer
