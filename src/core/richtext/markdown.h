#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <optional>

namespace orvell {

// Message content is plain text with a small inline markup, two kinds of embedded tokens (user
// mentions and custom emoji) and fenced code blocks. This turns it into blocks of styled runs;
// the views only lay them out.

// "<@" + id + ">", as stored in message content.
QString mentionToken(qint64 userId);
// "<" + ("a" when animated) + ":" + name + ":" + 32 hex digits + ">".
QString customEmojiTokenText(const QString &name, const QString &fileId, bool animated);
// The shared custom emoji pattern: group 1 the animation flag, 2 the name, 3 the file id.
const QRegularExpression &customEmojiToken();

enum RunStyle : quint8 {
    plainStyle = 0,
    bold = 1,
    italic = 2,
    underline = 4,
    strike = 8,
};

struct InlineRun {
    enum class Kind { text, code, spoiler, mention, link, customEmoji };
    Kind kind = Kind::text;
    // The text shown: plain text, code, the spoiler's hidden text, the link as written; for a
    // custom emoji its name. Empty for a mention (its name comes from the resolver).
    QString text;
    quint8 style = plainStyle; // the RunStyle bits of the enclosing markup
    qint64 userId = 0;         // mention
    QString fileId;            // custom emoji
    bool animated = false;     // custom emoji

    bool operator==(const InlineRun &) const = default;
};

} // namespace orvell

// Plain values: growing a long list of runs moves memory instead of each run.
Q_DECLARE_TYPEINFO(orvell::InlineRun, Q_RELOCATABLE_TYPE);

namespace orvell {

struct RichBlock {
    enum class Kind { paragraph, code };
    Kind kind = Kind::paragraph;
    QList<InlineRun> runs; // paragraph
    QString code;          // code block: the code without the language word and outer newlines

    bool operator==(const RichBlock &) const = default;
};

struct RichText {
    QList<RichBlock> blocks;
    // Shown large: only emoji (and at most 27 custom emoji), see isEmojiOnly.
    bool emojiOnly = false;
};

// Inline markup of one text (no fences), in time linear in its length.
QList<InlineRun> tokenizeInline(const QString &text, quint8 style = plainStyle);
// Fenced code blocks split out, the text around them tokenised into paragraphs; a paragraph
// without runs is left out.
RichText parseMessage(const QString &content);
// The address a link may open: it parses, its scheme is http or https, and it names a host.
// Anything else (another scheme, "http://" alone, text that does not parse) opens nothing.
std::optional<QUrl> linkTarget(const QString &text);

// The custom emoji when the whole text is exactly one custom emoji token (a run of kind
// customEmoji), otherwise none.
std::optional<InlineRun> soleCustomEmoji(const QString &text);

// At most 27 custom emoji tokens and, besides them, nothing or at most 30 UTF-16 code units of
// emoji, variation selectors, joiners and white space; white space alone is not.
bool isEmojiOnly(const QString &content);

} // namespace orvell
