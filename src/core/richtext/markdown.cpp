/*
 * Splits message text into blocks and styled runs, and recognises the tokens written into it.
 * parseMessage cuts the text at code fences and hands the parts between them to tokenizeInline,
 * which builds one Scan over a part and then walks it with the recursive tokenize. Scan works out
 * beforehand where closing markers lie, and both find tokens through the same helpers, so they
 * agree on what is a token. Runs hold copies of their text and outlive the views used here.
 * Markers without a match stay plain text.
 */
#include "richtext/markdown.h"

#include <QStringView>
#include <vector>

namespace orvell {

QString mentionToken(qint64 userId)
{
    return QStringLiteral("<@%1>").arg(userId);
}

QString customEmojiTokenText(const QString &name, const QString &fileId, bool animated)
{
    return QStringLiteral("<%1:%2:%3>")
        .arg(animated ? QStringLiteral("a") : QString(), name, fileId);
}

// Same expression as customEmojiPattern(), and customEmojiAt() checks the same grammar by hand.
// The three must change together, or a token would be found in one place and shown as plain text
// in another.
const QRegularExpression &customEmojiToken()
{
    static const QRegularExpression pattern(
        QStringLiteral("<(a?):([a-zA-Z0-9_]{2,32}):([0-9a-f]{32})>"));
    return pattern;
}

namespace {

bool isNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

bool isLowerHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isMarkerChar(QChar c)
{
    return c == u'*' || c == u'_' || c == u'~' || c == u'|';
}

bool endsLink(QChar c)
{
    return c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
}

// The custom emoji token at `at`: its end (one past ">"), or -1.
qsizetype customEmojiAt(QStringView text, qsizetype at, qsizetype end)
{
    qsizetype p = at;
    if (p >= end || text[p] != u'<')
        return -1;
    ++p;
    if (p < end && text[p] == u'a')
        ++p;
    if (p >= end || text[p] != u':')
        return -1;
    const qsizetype nameStart = ++p;
    // Reading up to 33 characters exposes a name that is too long: a 33rd makes nameLength 33 and
    // the token is refused. The cap also bounds the work done for each "<".
    while (p < end && p - nameStart < 33 && isNameChar(text[p]))
        ++p;
    const qsizetype nameLength = p - nameStart;
    if (nameLength < 2 || nameLength > 32 || p >= end || text[p] != u':')
        return -1;
    const qsizetype idStart = ++p;
    while (p < end && p - idStart < 32 && isLowerHex(text[p]))
        ++p;
    if (p - idStart != 32 || p >= end || text[p] != u'>')
        return -1;
    return p + 1;
}

// The mention at `at`: its end, or -1.
qsizetype mentionAt(QStringView text, qsizetype at, qsizetype end)
{
    if (at + 3 >= end || text[at] != u'<' || text[at + 1] != u'@' || !isDigit(text[at + 2]))
        return -1;
    qsizetype p = at + 2;
    while (p < end && isDigit(text[p]))
        ++p;
    return p < end && text[p] == u'>' ? p + 1 : -1;
}

// The link at `at` as written (before its tail is trimmed): its end, or -1.
qsizetype linkAt(QStringView text, qsizetype at, qsizetype end)
{
    qsizetype p = at;
    const QStringView rest = text.sliced(at, end - at);
    if (rest.startsWith(u"https://"))
        p += 8;
    else if (rest.startsWith(u"http://"))
        p += 7;
    else
        return -1;
    const qsizetype start = p;
    while (p < end && !endsLink(text[p]))
        ++p;
    return p > start ? p : -1;
}

// The text scanned once: where the atomic tokens (inline code, mentions, links, custom emoji)
// lie, and for each closing marker its next occurrence outside them, so that every search for
// a closing marker takes constant time and thousands of unmatched markers stay linear.
class Scan {
public:
    // Order matters: the two-character markers come first because closing() derives the width from
    // the position relative to starMark, and kFirst and kLength are indexed by these values.
    // `markers` is the count.
    enum Marker { spoilerMark, boldMark, underlineMark, strikeMark, starMark, lowMark, markers };

    // Not reentrant: the tables live in buffers kept per thread, so that parsing message after
    // message reuses the same memory instead of asking the system for fresh pages each time.
    explicit Scan(QStringView text)
        : m_text(text)
        , m_n(text.size())
    {
        // The tables grow but are not cleared, which works because each slot is written before it
        // is read. A second Scan on the same thread overwrites them, so one must be finished with
        // before the next is built; tokenizeInline() tokenizes fully before it returns.
        thread_local std::vector<qsizetype> tables;
        thread_local std::vector<char> coveredBuffer;
        // One slot more than there are characters: slot m_n holds m_n, meaning "nothing further
        // on", and starts the backward fills.
        const size_t row = static_cast<size_t>(m_n + 1);
        if (tables.size() < row * (markers + 1))
            tables.resize(row * (markers + 1));
        m_tickOrBreak = tables.data();
        for (int m = 0; m < markers; ++m)
            m_next[m] = tables.data() + row * size_t(m + 1);
        // Next backquote or line break, for inline code.
        m_tickOrBreak[m_n] = m_n;
        for (qsizetype i = m_n - 1; i >= 0; --i) {
            const QChar c = text[i];
            m_tickOrBreak[i] = c == u'`' || c == u'\n' ? i : m_tickOrBreak[i + 1];
        }
        // Atomic tokens, leftmost first, as the tokenizer would find them.
        coveredBuffer.assign(static_cast<size_t>(m_n), 0);
        char *covered = coveredBuffer.data();
        for (qsizetype i = 0; i < m_n;) {
            const qsizetype tokenEnd = atomicAt(i, m_n);
            if (tokenEnd < 0) {
                ++i;
                continue;
            }
            // Markers right at a link's end close markup around it ("**https://x.com**");
            // inside it they stay part of the address.
            qsizetype coverEnd = tokenEnd;
            if (text[i] == u'h') {
                while (coverEnd > i && isMarkerChar(text[coverEnd - 1]))
                    --coverEnd;
            }
            for (qsizetype k = i; k < coverEnd; ++k)
                covered[k] = 1;
            i = tokenEnd;
        }
        static constexpr char16_t kFirst[markers] = {u'|', u'*', u'_', u'~', u'*', u'_'};
        static constexpr int kLength[markers] = {2, 2, 2, 2, 1, 1};
        for (int m = 0; m < markers; ++m) {
            qsizetype *next = m_next[m];
            next[m_n] = m_n;
            for (qsizetype i = m_n - 1; i >= 0; --i) {
                // A two-character marker is recorded at its first character. Covered positions are
                // passed over, so an "_" inside a link cannot close an italic span.
                const bool here = !covered[i] && text[i] == kFirst[m] &&
                                  (kLength[m] == 1 || (i + 1 < m_n && text[i + 1] == kFirst[m]));
                next[i] = here ? i : next[i + 1];
            }
        }
    }

    QStringView text() const { return m_text; }

    // The first closing marker at or after `from`, before `end`; -1 when there is none.
    qsizetype closing(Marker marker, qsizetype from, qsizetype end) const
    {
        // Callers pass positions up to three past an opener, which can lie beyond the table; this
        // test keeps the index inside it.
        if (from >= end)
            return -1;
        const qsizetype at = m_next[marker][from];
        const qsizetype length = marker >= starMark ? 1 : 2;
        // With no marker left `at` is m_n, so the sum exceeds `end`. The test also refuses a pair
        // that straddles the end of an inner span.
        return at + length <= end ? at : -1;
    }

    // Inline code at `at`: its end, or -1.
    qsizetype codeAt(qsizetype at, qsizetype end) const
    {
        if (m_text[at] != u'`' || at + 1 >= end)
            return -1;
        // The table stops at a line break as well, so code cannot span lines; close > at + 1
        // refuses the empty "``".
        const qsizetype close = m_tickOrBreak[at + 1];
        return close < end && close > at + 1 && m_text[close] == u'`' ? close + 1 : -1;
    }

    qsizetype atomicAt(qsizetype at, qsizetype end) const
    {
        // tokenize() has to try the same tokens at the same starting characters. Markers inside a
        // token known there but not here would be taken as closers of outer spans.
        switch (m_text[at].unicode()) {
        case u'`':
            return codeAt(at, end);
        case u'<': {
            const qsizetype mention = mentionAt(m_text, at, end);
            return mention >= 0 ? mention : customEmojiAt(m_text, at, end);
        }
        case u'h':
            return linkAt(m_text, at, end);
        default:
            return -1;
        }
    }

private:
    QStringView m_text;
    qsizetype m_n;
    qsizetype *m_tickOrBreak = nullptr;
    qsizetype *m_next[markers] = {};
};

void appendText(QList<InlineRun> &runs, QStringView text, quint8 style)
{
    if (text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.last().kind == InlineRun::Kind::text &&
        runs.last().style == style) {
        runs.last().text += text;
        return;
    }
    InlineRun run;
    run.text = text.toString();
    run.style = style;
    runs.append(std::move(run));
}

// A link loses trailing punctuation to the plain text after it.
void appendLink(QList<InlineRun> &runs, QStringView link, quint8 style)
{
    static const QString kTrailing = QStringLiteral(".,!?)]}»:;");
    qsizetype length = link.size();
    while (length > 0 && kTrailing.contains(link[length - 1]))
        --length;
    if (length == 0) { // nothing but punctuation after the scheme is not a link
        appendText(runs, link, style);
        return;
    }
    InlineRun run;
    run.kind = InlineRun::Kind::link;
    run.text = link.first(length).toString();
    run.style = style;
    runs.append(std::move(run));
    appendText(runs, link.sliced(length), style);
}

void tokenize(const Scan &scan, qsizetype begin, qsizetype end, quint8 style,
              QList<InlineRun> &runs)
{
    const QStringView text = scan.text();
    // Start of the plain text not yet emitted. Whoever emits a token flushes up to it and then
    // moves plainFrom past it; otherwise text would be lost or repeated.
    qsizetype plainFrom = begin;
    const auto flushPlain = [&](qsizetype upTo) {
        appendText(runs, text.sliced(plainFrom, upTo - plainFrom), style);
    };
    // A styled span: markers of `width` around the inner text, which is tokenised again.
    const auto styled = [&](qsizetype at, qsizetype close, int width, quint8 added) {
        flushPlain(at);
        // The inner call gets `close` as its end, so nothing inside can reach past the outer
        // closer. Styles add up: in "**a _b_**" the b is both bold and italic.
        tokenize(scan, at + width, close, quint8(style | added), runs);
        plainFrom = close + width;
        return close + width;
    };
    // A token shown as one run of its own, after the plain text before it.
    const auto single = [&](qsizetype at, qsizetype tokenEnd, InlineRun::Kind kind,
                            QStringView shown) -> InlineRun & {
        flushPlain(at);
        InlineRun run;
        run.kind = kind;
        run.text = shown.toString();
        run.style = style;
        runs.append(std::move(run));
        plainFrom = tokenEnd;
        // The reference holds until the next append to `runs`, so callers fill in the extra fields
        // at once.
        return runs.last();
    };
    for (qsizetype i = begin; i < end;) {
        const QChar c = text[i];
        qsizetype next = -1;
        switch (c.unicode()) {
        case u'`':
            if (const qsizetype codeEnd = scan.codeAt(i, end); codeEnd >= 0) {
                single(i, codeEnd, InlineRun::Kind::code, text.sliced(i + 1, codeEnd - i - 2));
                next = codeEnd;
            }
            break;
        case u'|':
            if (i + 1 < end && text[i + 1] == u'|') {
                // Starting at i + 3 demands at least one character between the markers. The
                // content goes raw into one run; markup inside a spoiler is not tokenised here.
                if (const qsizetype close = scan.closing(Scan::spoilerMark, i + 3, end);
                    close >= 0) {
                    single(i, close + 2, InlineRun::Kind::spoiler,
                           text.sliced(i + 2, close - i - 2));
                    next = close + 2;
                }
            }
            break;
        case u'*':
        case u'_':
        case u'~': {
            const bool doubled = i + 1 < end && text[i + 1] == c;
            if (doubled) {
                const Scan::Marker marker = c == u'*'   ? Scan::boldMark
                                            : c == u'_' ? Scan::underlineMark
                                                        : Scan::strikeMark;
                const quint8 added = c == u'*' ? bold : c == u'_' ? underline : strike;
                // Without a closer, control reaches the single-marker test, which refuses a
                // doubled character. This marker then stays text and the next one is tried alone:
                // "**a*" gives "*" and an italic a.
                if (const qsizetype close = scan.closing(marker, i + 3, end); close >= 0) {
                    next = styled(i, close, 2, added);
                    break;
                }
            }
            // A lone "~" has no meaning, and a marker before a space is literal, which keeps "2 *
            // 3 * 4" intact.
            if (c == u'~' || i + 1 >= end || text[i + 1] == c || text[i + 1].isSpace())
                break;
            const Scan::Marker marker = c == u'*' ? Scan::starMark : Scan::lowMark;
            if (const qsizetype close = scan.closing(marker, i + 2, end); close >= 0)
                next = styled(i, close, 1, italic);
            break;
        }
        case u'<':
            if (const qsizetype mentionEnd = mentionAt(text, i, end); mentionEnd >= 0) {
                // The run's text stays empty and the id goes into userId. In "<@42>" the end is 5,
                // so 5 - 0 - 3 = 2 digits are read from position 2.
                single(i, mentionEnd, InlineRun::Kind::mention, {}).userId =
                    text.sliced(i + 2, mentionEnd - i - 3).toLongLong();
                next = mentionEnd;
            } else if (const qsizetype emojiEnd = customEmojiAt(text, i, end); emojiEnd >= 0) {
                // customEmojiAt() has already checked the form, so the offsets below need no
                // further tests.
                const QStringView token = text.sliced(i, emojiEnd - i);
                const bool animated = token[1] == u'a';
                const qsizetype nameStart = animated ? 3 : 2;
                const qsizetype nameEnd = token.indexOf(u':', nameStart);
                InlineRun &run = single(i, emojiEnd, InlineRun::Kind::customEmoji,
                                        token.sliced(nameStart, nameEnd - nameStart));
                run.fileId = token.sliced(nameEnd + 1, 32).toString();
                run.animated = animated;
                next = emojiEnd;
            }
            break;
        case u'h':
            if (const qsizetype linkEnd = linkAt(text, i, end); linkEnd >= 0) {
                flushPlain(i);
                appendLink(runs, text.sliced(i, linkEnd - i), style);
                next = plainFrom = linkEnd;
            }
            break;
        default:
            break;
        }
        i = next >= 0 ? next : i + 1;
    }
    flushPlain(end);
}

bool isEmojiRest(QStringView rest)
{
    for (auto it = rest.cbegin(); it != rest.cend();) {
        char32_t code = it->unicode();
        // Pairs are joined first, as some ranges below lie beyond 16 bits. A lone surrogate is
        // tested as it is, falls in no range and makes the text fail.
        if (QChar::isHighSurrogate(code) && it + 1 != rest.cend() && (it + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*it, *(it + 1));
            it += 2;
        } else {
            ++it;
        }
        const bool allowed = (code >= 0x1F000 && code <= 0x1FAFF) ||
                             (code >= 0x2600 && code <= 0x27BF) ||
                             (code >= 0x2B00 && code <= 0x2BFF) || code == 0xFE0F ||
                             code == 0x200D || QChar::isSpace(code);
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

std::optional<QUrl> linkTarget(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

QList<InlineRun> tokenizeInline(const QString &text, quint8 style)
{
    QList<InlineRun> runs;
    const Scan scan(text);
    tokenize(scan, 0, text.size(), style, runs);
    return runs;
}

std::optional<InlineRun> soleCustomEmoji(const QString &text)
{
    const QStringView view(text);
    // The token must span the text exactly, so a leading space or a second emoji gives nullopt. So
    // does empty text, where -1 is compared with 0.
    if (customEmojiAt(view, 0, view.size()) != view.size())
        return std::nullopt;
    const QList<InlineRun> runs = tokenizeInline(text);
    if (runs.size() != 1 || runs.front().kind != InlineRun::Kind::customEmoji)
        return std::nullopt;
    return runs.front();
}

bool isEmojiOnly(const QString &content)
{
    if (content.trimmed().isEmpty())
        return false;
    int tokens = 0;
    QString rest;
    const QStringView text(content);
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'<')
            continue;
        const qsizetype end = customEmojiAt(text, i, text.size());
        if (end < 0)
            continue;
        // Up to 27 custom emoji are accepted; a 28th makes the message ordinary text.
        if (++tokens > 27)
            return false;
        rest += text.sliced(from, i - from);
        from = end;
        i = end - 1;
    }
    rest += text.sliced(from);
    rest = rest.trimmed();
    // The limit of 30 applies to what is left once the tokens are cut out, in UTF-16 units, so an
    // emoji stored as a surrogate pair counts as two.
    return rest.isEmpty() || (rest.size() <= 30 && isEmojiRest(rest));
}

RichText parseMessage(const QString &content)
{
    RichText result;
    result.emojiOnly = isEmojiOnly(content);
    const QStringView text(content);
    QList<InlineRun> paragraph;
    const auto closeParagraph = [&] {
        if (!paragraph.isEmpty())
            result.blocks.append({RichBlock::Kind::paragraph, std::exchange(paragraph, {}), {}});
    };
    const auto addInline = [&](QStringView part) {
        if (part.isEmpty())
            return;
        QList<InlineRun> runs = tokenizeInline(part.toString());
        if (paragraph.isEmpty()) {
            paragraph = std::move(runs);
            return;
        }
        // The part's first run may continue the paragraph's last.
        for (InlineRun &run : runs) {
            if (run.kind == InlineRun::Kind::text)
                appendText(paragraph, run.text, run.style);
            else
                paragraph.append(std::move(run));
        }
    };
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u"```", from);
        if (open < 0)
            break;
        // An optional language word ended by a line break, then the code up to the first fence.
        qsizetype codeStart = open + 3;
        qsizetype word = codeStart;
        while (word < text.size() &&
               (isNameChar(text[word]) || text[word] == u'+' || text[word] == u'-'))
            ++word;
        // The word is a language name only when a line break follows directly: "```cpp\nx```" has
        // the code "x", while "```cpp```" has the code "cpp".
        if (word > codeStart && word < text.size() && text[word] == u'\n')
            codeStart = word + 1;
        const qsizetype close = text.indexOf(u"```", codeStart);
        if (close < 0)
            break; // no later fence can close either
        addInline(text.sliced(from, open - from));
        closeParagraph();
        QStringView code = text.sliced(codeStart, close - codeStart);
        while (code.startsWith(u'\n'))
            code = code.sliced(1);
        while (code.endsWith(u'\n'))
            code.chop(1);
        result.blocks.append({RichBlock::Kind::code, {}, code.toString()});
        from = close + 3;
    }
    // Takes the text after the last closed fence, including a fence that was opened but not
    // closed, whose backquotes then go through the inline rules.
    addInline(text.sliced(from));
    closeParagraph();
    return result;
}

} // namespace orvell
