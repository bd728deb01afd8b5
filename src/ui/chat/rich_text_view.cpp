/*
 * Builds message text into rich text blocks and caches them by text and style. In build(),
 * parseMessage() yields blocks, and each paragraph becomes a ParagraphSource with names and
 * colours resolved, whose html() writes the markup and counts document positions for the custom
 * emoji. The source stays with its block, so revealedHtml() can write the text again with other
 * spoiler amounts and no parsing. A change of names, user or theme ends in bump(), which raises
 * m_generation and so makes the older cache entries stale. m_namesShown and m_meShown record what
 * the builds used, which lets onRecordsChanged() ignore store changes that touch none of it.
 */
#include "rich_text_view.h"

#include "appearance/theme.h"
#include "state/app_state.h"
#include "state/store_changes.h"

#include <QDesktopServices>
#include <QImage>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <cmath>

namespace orvell {

namespace {

// Sizes here are pixels before the text scale; build() multiplies the font and emoji sizes by it.
constexpr double kEmojiOnlySize = 40;
constexpr double kEmojiOnlyLineHeight = 1.2;
constexpr double kEmojiOnlyCustomSize = 48;
// Relative to the base size: at 15 a custom emoji is 15 × 1.45 = 21.75 high.
constexpr double kCustomEmojiScale = 1.45;
constexpr double kInlineCodeScale = 0.88;
constexpr double kCodeBlockSize = 13.5;
constexpr double kCodeBlockLineHeight = 1.4;
constexpr double kTrailingSize = 11;
constexpr double kTrailingGap = 4;
// Entries are inserted at QCache's default cost of 1, so the cache's cost limit is a number of
// texts.
constexpr int kCacheEntries = 4000;
// Reserves room in the text for what is drawn over it (custom emoji) or beside it (the gap
// before the trailing element).
const QString kBlank = QStringLiteral("qrc:/assets/blank.png");
const QString kMonospace =
    QStringLiteral("'Cascadia Mono', 'Consolas', 'Courier New', 'DejaVu Sans Mono', monospace");
// The revealed spoiler's background: white at 13 %.
const QColor kRevealed = QColor::fromRgba(0x22FFFFFF);

QString css(const QColor &color)
{
    // With transparency the alpha comes first, as in #22ffffff for kRevealed. That is Qt's order,
    // not the one of web CSS.
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

// Whole pixels: the rich text importer reads no fraction.
QString px(double value)
{
    // Inline code at base size 15 is 15 × 0.88 = 13.2 and becomes 13px; a code block's 13.5
    // becomes 14px.
    return QString::number(std::lround(value)) + QStringLiteral("px");
}

// Blends each channel, alpha included, from `from` at 0 to `to` at 1. It doesn't clamp, so `t` has
// to come in that range.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto channel = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    QColor result;
    result.setRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                   channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
    return result;
}

// The palette a text is built with, read once per build.
struct Colors {
    QColor text, code, link, mention, mentionChip, mentionMe, mentionChipMe, spoiler, faint;

    static Colors of(const Theme *theme, const QColor &textColor)
    {
        Colors c;
        if (theme) {
            // The values are assigned by position, so their order must stay that of the member
            // list; two swapped colours would still compile.
            c = {theme->text(),          theme->rail(),        theme->link(),
                 theme->mentionText(),   theme->mentionChip(), theme->mentionTextMe(),
                 theme->mentionChipMe(), theme->spoiler(),     theme->faint()};
        } else {
            c = {Qt::white, Qt::darkGray,   Qt::cyan,  Qt::white, Qt::blue,
                 Qt::white, Qt::darkYellow, Qt::black, Qt::gray};
        }
        if (textColor.isValid())
            c.text = textColor;
        return c;
    }
};

// Appends escaped text and counts its characters as the document will hold them: a line break
// is one character, a carriage return none.
void appendEscaped(QString &html, int &position, QStringView text)
{
    // Counts UTF-16 units, as QTextDocument does, so an emoji outside the basic plane counts as 2.
    // The text a<b followed by a carriage return and a line feed adds 4, however long its escaped
    // form is.
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'<':
            html += QLatin1String("&lt;");
            break;
        case u'>':
            html += QLatin1String("&gt;");
            break;
        case u'&':
            html += QLatin1String("&amp;");
            break;
        case u'"':
            html += QLatin1String("&quot;");
            break;
        case u'\n':
            html += QLatin1String("<br/>");
            break;
        // Leaves the switch and the count below together, so the character takes no position.
        case u'\r':
            continue;
        default:
            html += c;
        }
        ++position;
    }
}

// Drops line breaks at the start (or end) of a paragraph's plain text, and a run left empty.
void trimLineBreaks(QList<InlineRun> &runs, bool atStart)
{
    if (runs.isEmpty())
        return;
    // Only the outermost run is looked at. When it is emptied and removed, its neighbour keeps its
    // own line breaks.
    InlineRun &run = atStart ? runs.front() : runs.back();
    if (run.kind != InlineRun::Kind::text)
        return;
    qsizetype from = 0;
    qsizetype to = run.text.size();
    const auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r'; };
    if (atStart) {
        while (from < to && isBreak(run.text[from]))
            ++from;
    } else {
        while (to > from && isBreak(run.text[to - 1]))
            --to;
    }
    run.text = run.text.sliced(from, to - from);
    if (run.text.isEmpty())
        atStart ? runs.removeFirst() : runs.removeLast();
}

QString blockOpen(double size, double lineHeight, const QColor &color, const QString &family = {})
{
    // pre-wrap keeps runs of spaces that HTML would join. The line height is a whole percentage,
    // so 1.375 becomes 138%. The caller has to close the div.
    QString open = QStringLiteral("<div style=\"white-space:pre-wrap; font-size:%1; color:%2; "
                                  "line-height:%3%;")
                       .arg(px(size), css(color))
                       .arg(std::lround(lineHeight * 100));
    if (!family.isEmpty())
        open += QStringLiteral(" font-family:") + family + u';';
    return open + QStringLiteral("\">");
}

} // namespace

// What a text block is built from: its runs with the names resolved, its style and palette.
struct ParagraphSource {
    QList<InlineRun> runs;
    QStringList names; // one per mention run, in order
    qint64 me = 0;
    Colors colors;
    double size = 15; // scaled
    double lineHeight = 1.375;
    double emojiSize = 21.75; // scaled
    double trailingSize = 11; // scaled
    QString trailing;

    // `reveal` holds one amount per spoiler in order, and a missing one counts as hidden. `emojis`
    // may be null when the places aren't needed.
    QString html(const QList<double> &reveal, QList<RichEmoji> *emojis) const;
};

QString ParagraphSource::html(const QList<double> &reveal, QList<RichEmoji> *emojis) const
{
    QString out = blockOpen(size, lineHeight, colors.text);
    out.reserve(out.size() + 64 * runs.size());
    // The character index in the finished document, not in the markup. Whatever puts a character
    // into the text must advance it, or the emoji after it would be drawn in the wrong place.
    int position = 0;
    int mention = 0;
    int spoiler = 0;
    for (const InlineRun &run : runs) {
        QString close;
        // Closing tags are put in front of the earlier ones, so the nesting stays correct: bold
        // and italic give <b><i>…</i></b>.
        const auto wrap = [&](const char *tag, quint8 bit) {
            if (run.style & bit) {
                out += u'<' + QLatin1String(tag) + u'>';
                close.prepend(QStringLiteral("</") + QLatin1String(tag) + u'>');
            }
        };
        wrap("b", bold);
        wrap("i", italic);
        wrap("u", underline);
        wrap("s", strike);
        switch (run.kind) {
        case InlineRun::Kind::text:
            appendEscaped(out, position, run.text);
            break;
        case InlineRun::Kind::code:
            out += QStringLiteral("<span style=\"font-family:%1; font-size:%2; "
                                  "background-color:%3;\">")
                       .arg(kMonospace, px(size * kInlineCodeScale), css(colors.code));
            appendEscaped(out, position, run.text);
            out += QLatin1String("</span>");
            break;
        case InlineRun::Kind::mention: {
            const bool isMe = run.userId == me;
            out += QStringLiteral("<span style=\"font-weight:500; color:%1; "
                                  "background-color:%2;\">")
                       .arg(css(isMe ? colors.mentionMe : colors.mention),
                            css(isMe ? colors.mentionChipMe : colors.mentionChip));
            // The counter must advance once for each mention run, because `names` was filled in
            // the same order. Past its end value() gives an empty name.
            appendEscaped(out, position, QString(u'@' + names.value(mention++)));
            out += QLatin1String("</span>");
            break;
        }
        case InlineRun::Kind::link: {
            // The address is escaped with a counter of its own, since an attribute takes no place
            // in the document; only the visible label below is counted.
            QString href;
            int ignored = 0;
            appendEscaped(href, ignored, run.text);
            // Both values go into one arg() call, which fills them in a single pass. With chained
            // calls a %20 in the address would be taken for a place marker.
            out += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none;\">")
                       .arg(href, css(colors.link));
            appendEscaped(out, position, run.text);
            out += QLatin1String("</a>");
            break;
        }
        case InlineRun::Kind::customEmoji:
            // The position is noted before the image is counted, so it names the image's own
            // character.
            if (emojis)
                emojis->append({position, run.fileId, run.animated, run.text, emojiSize});
            // The blank is 2 pixels wider than the emoji to leave some air: at 21.75 it is 24 wide
            // and 22 high.
            out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" "
                                  "style=\"vertical-align:middle\"/>")
                       .arg(kBlank)
                       .arg(std::lround(emojiSize + 2))
                       .arg(std::lround(emojiSize));
            ++position;
            break;
        case InlineRun::Kind::spoiler: {
            // Revealed spoilers are counted too, so the number in the link stays the same
            // whichever others are shown.
            const int index = spoiler++;
            const double shown = std::clamp(reveal.value(index, 0.0), 0.0, 1.0);
            // At 0 the text and its background are both the spoiler colour, which hides the words.
            // At 1 the text has its normal colour on kRevealed, and amounts between fade from one
            // to the other.
            const QColor background = mix(colors.spoiler, kRevealed, shown);
            const QColor text = mix(colors.spoiler, colors.text, shown);
            // Only a hidden spoiler is a link: the tap that reveals it.
            if (shown < 1)
                out += QStringLiteral("<a href=\"spoiler:%1\" style=\"text-decoration:none;\">")
                           .arg(index);
            out += QStringLiteral("<span style=\"color:%1; background-color:%2;\">")
                       .arg(css(text), css(background));
            appendEscaped(out, position, run.text);
            out += QLatin1String("</span>");
            if (shown < 1)
                out += QLatin1String("</a>");
            break;
        }
        }
        out += close;
    }
    // The blank image keeps the trailing text off the last word. The text itself is a link to
    // "trailing:", in the faint colour and its own small size.
    if (!trailing.isEmpty()) {
        out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"1\"/>")
                   .arg(kBlank)
                   .arg(std::lround(kTrailingGap));
        ++position;
        out += QStringLiteral("<a href=\"trailing:\" style=\"color:%1; font-size:%2; "
                              "text-decoration:none;\">")
                   .arg(css(colors.faint), px(trailingSize));
        appendEscaped(out, position, trailing);
        out += QLatin1String("</a>");
    }
    out += QLatin1String("</div>");
    return out;
}

int RichViewBlock::spoilers() const
{
    // Code blocks have no source and so no spoilers. For the others this is the number of amounts
    // html() reads from `reveal`.
    if (!source)
        return 0;
    return static_cast<int>(
        std::count_if(source->runs.cbegin(), source->runs.cend(),
                      [](const InlineRun &run) { return run.kind == InlineRun::Kind::spoiler; }));
}

RichTextViews::RichTextViews(QObject *parent)
    : QObject(parent)
    , m_opener([](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_cache(kCacheEntries)
{}

RichTextViews::~RichTextViews() = default;

RichTextViews *RichTextViews::global()
{
    static RichTextViews views;
    return &views;
}

void RichTextViews::attach(AppState *state)
{
    // The old store's changes must no longer arrive once the names come from another one.
    disconnect(m_stateConnection);
    m_state = state;
    if (state) {
        // Both functions hold the plain pointer, so the store has to outlive their use or be
        // detached with attach(nullptr) before it goes.
        m_name = [state](qint64 userId, std::optional<qint64> guildId) {
            return state->memberName(userId, guildId);
        };
        m_me = [state] { return state->me() ? state->me()->id : 0; };
        m_stateConnection =
            connect(state, &AppState::recordsChanged, this, &RichTextViews::onRecordsChanged);
    } else {
        m_name = {};
        m_me = {};
    }
    bump();
}

void RichTextViews::setSources(NameFn name, std::function<qint64()> me)
{
    disconnect(m_stateConnection);
    // With no store set, onRecordsChanged() does nothing, and changes have to be announced through
    // nameChanged().
    m_state = nullptr;
    m_name = std::move(name);
    m_me = std::move(me);
    bump();
}

void RichTextViews::nameChanged()
{
    bump();
}

void RichTextViews::bump()
{
    // The texts that showed these names are stale from here on, and building them again records
    // the names anew. The cache isn't emptied: an old entry fails the generation check in build()
    // and is replaced under the same key.
    m_namesShown.clear();
    ++m_generation;
    // Comes last because a receiver may call build() at once and must already meet the new
    // generation.
    emit generationChanged();
}

void RichTextViews::followTheme()
{
    Theme *theme = Theme::global();
    // This runs on every build, cached or not, so the usual case has to end here.
    if (theme == m_theme)
        return;
    if (m_theme)
        disconnect(m_theme, nullptr, this, nullptr);
    m_theme = theme;
    if (theme) {
        // Neither the palette nor the text scale is part of the cache key, so a change of either
        // can only reach cached texts through the generation.
        connect(theme, &Theme::paletteChanged, this, &RichTextViews::bump);
        connect(theme, &Theme::settingsChanged, this, &RichTextViews::bump);
    }
}

void RichTextViews::onRecordsChanged(const StoreChanges &changes)
{
    if (!m_state)
        return;
    if (changes.all) {
        bump();
        return;
    }
    // Compares with the user of the latest build, so a session change that keeps the same user
    // leaves the texts alone.
    if (changes.session && m_me && m_me() != m_meShown) {
        bump();
        return;
    }
    // Asks for the name again in each server where it was shown and compares it with the recorded
    // one. Key 0 stands for no server, as build() stores it.
    const auto moved = [this](qint64 userId, const QHash<qint64, QString> &shown) {
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            const auto guild = it.key() ? std::optional<qint64>(it.key()) : std::nullopt;
            if (m_name(userId, guild) != it.value())
                return true;
        }
        return false;
    };
    for (qint64 userId : changes.users) {
        const auto it = m_namesShown.constFind(userId);
        // A changed user whom no built text mentions is skipped without asking for a name.
        if (it != m_namesShown.cend() && moved(userId, *it)) {
            bump();
            return;
        }
    }
    if (changes.members.isEmpty())
        return;
    // A member change may alter a nickname, so all the names shown are compared, not just those of
    // the changed members.
    for (auto it = m_namesShown.cbegin(); it != m_namesShown.cend(); ++it) {
        if (moved(it.key(), *it)) {
            // Has to be followed by the return: bump() empties the hash this loop walks.
            bump();
            return;
        }
    }
}

RichView RichTextViews::render(const QString &content, qint64 guildId, const QString &trailing,
                               double size, double lineHeight, QColor color)
{
    return build(content, guildId, trailing, {size, lineHeight, color});
}

RichView RichTextViews::build(const QString &content, qint64 guildId, const QString &trailing,
                              const RichStyle &style)
{
    followTheme();
    // The key holds the inputs that the generation doesn't cover, set apart by a control
    // character. The message is joined on outside arg(), so a %1 written in it stays as it is.
    QString key = content;
    key += QStringLiteral("\x1f%1\x1f%2\x1f%3\x1f%4\x1f")
               .arg(guildId)
               .arg(style.size)
               .arg(style.lineHeight)
               .arg(style.color.isValid() ? style.color.rgba() : 0);
    key += trailing;
    // An entry of an older generation counts as a miss even though its key matches.
    if (const Entry *entry = m_cache.object(key); entry && entry->generation == m_generation) {
        ++m_hits;
        return entry->view;
    }
    ++m_builds;

    const RichText parsed = parseMessage(content);
    const double scale = m_theme ? m_theme->textScale() : 1.0;
    const qint64 me = m_me ? m_me() : 0;
    // Remembered for onRecordsChanged(), which rebuilds only when the user differs from this one.
    m_meShown = me;
    const auto guild = guildId ? std::optional<qint64>(guildId) : std::nullopt;

    RichView view;
    view.emojiOnly = parsed.emojiOnly;
    // A text of nothing but emoji overrides the size and line height asked for, though the key
    // still holds the requested ones.
    view.size = parsed.emojiOnly ? kEmojiOnlySize : style.size;
    view.lineHeight = parsed.emojiOnly ? kEmojiOnlyLineHeight : style.lineHeight;
    const Colors colors = Colors::of(m_theme, style.color);

    const auto paragraph = [&](QList<InlineRun> runs, const QString &tail) {
        auto source = std::make_shared<ParagraphSource>();
        for (const InlineRun &run : runs) {
            if (run.kind != InlineRun::Kind::mention)
                continue;
            const QString name = m_name ? m_name(run.userId, guild) : QString();
            // Recorded for each mention, even when the name is empty, so that a name arriving
            // later is noticed as a change.
            m_namesShown[run.userId].insert(guildId, name);
            source->names.append(name);
        }
        // A last paragraph that is one spoiler but carries a trailing element stays a text block,
        // because only the html has room for that element.
        const bool soleSpoiler =
            tail.isEmpty() && runs.size() == 1 && runs.front().kind == InlineRun::Kind::spoiler;
        source->runs = std::move(runs);
        source->me = me;
        source->colors = colors;
        source->size = view.size * scale;
        source->lineHeight = view.lineHeight;
        // In running text the emoji follows the requested size: 15 at a text scale of 1.2 gives
        // 1.45 × 15 × 1.2 = 26.1.
        source->emojiSize =
            (parsed.emojiOnly ? kEmojiOnlyCustomSize : kCustomEmojiScale * style.size) * scale;
        source->trailingSize = kTrailingSize * scale;
        source->trailing = tail;
        RichViewBlock block;
        if (soleSpoiler) {
            block.kind = QStringLiteral("spoiler");
            block.plain = source->runs.front().text;
            // Matches appendEscaped(), which drops carriage returns from the html as well.
            block.plain.remove(u'\r');
        } else {
            block.kind = QStringLiteral("text");
            // Built with no amounts, so each spoiler starts hidden. The emoji places found here
            // stay valid when spoilers are revealed, since that changes colours and links but no
            // characters.
            block.html = source->html({}, &block.emojis);
        }
        block.source = std::move(source);
        view.blocks.append(std::move(block));
    };

    const auto isCode = [&parsed](qsizetype i) {
        // Accepts the index before the first block and the one after the last, so the loop can ask
        // about both neighbours freely.
        return i >= 0 && i < parsed.blocks.size() && parsed.blocks[i].kind == RichBlock::Kind::code;
    };
    for (qsizetype i = 0; i < parsed.blocks.size(); ++i) {
        const RichBlock &block = parsed.blocks[i];
        const bool last = i == parsed.blocks.size() - 1;
        if (block.kind == RichBlock::Kind::paragraph) {
            // The line break that leads into or out of a fence is the fence's own line, not an
            // empty line of the paragraph.
            QList<InlineRun> runs = block.runs;
            if (isCode(i + 1))
                trimLineBreaks(runs, false);
            if (isCode(i - 1))
                trimLineBreaks(runs, true);
            // Trimming can leave nothing, as with a lone line break between two code blocks; such
            // a paragraph is dropped unless it has to carry the trailing element.
            if (!runs.isEmpty() || (last && !trailing.isEmpty()))
                paragraph(std::move(runs), last ? trailing : QString());
            continue;
        }
        RichViewBlock code;
        code.kind = QStringLiteral("code");
        // Keeps the code unescaped beside the html. The block gets no source, so revealedHtml()
        // returns its html unchanged.
        code.plain = block.code;
        code.html =
            blockOpen(kCodeBlockSize * scale, kCodeBlockLineHeight, colors.text, kMonospace);
        int ignored = 0;
        appendEscaped(code.html, ignored, block.code);
        code.html += QLatin1String("</div>");
        view.blocks.append(std::move(code));
        // A text that ends with a code block gets its trailing element on a line of its own.
        if (last && !trailing.isEmpty())
            paragraph({}, trailing);
    }
    if (parsed.blocks.isEmpty() && !trailing.isEmpty())
        paragraph({}, trailing);

    // The cache takes ownership of the entry and may delete it on a later insert, so callers get a
    // copy of the view and never a pointer into the cache.
    m_cache.insert(key, new Entry{view, m_generation});
    return view;
}

QString RichTextViews::revealedHtml(const RichViewBlock &block, const QList<double> &reveal) const
{
    if (!block.source)
        return block.html;
    // The emoji places are already in the block, so they aren't collected again.
    return block.source->html(reveal, nullptr);
}

QVariant RichTextViews::soleCustomEmoji(const QString &text) const
{
    // The qualified name is needed: the bare one would find this member and not the parser's
    // function.
    const std::optional<InlineRun> emoji = orvell::soleCustomEmoji(text);
    if (!emoji)
        return {};
    // Position and size are 0 because the emoji stands alone, outside any text block; the caller
    // chooses its size.
    return QVariant::fromValue(RichEmoji{0, emoji->fileId, emoji->animated, emoji->text, 0});
}

void RichTextViews::keepPlaces(QObject *textDocument)
{
    auto *quickDocument = qobject_cast<QQuickTextDocument *>(textDocument);
    if (!quickDocument || !quickDocument->textDocument())
        return;
    static const QImage blank = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    // The address must be the same one html() writes into its images. A single transparent pixel
    // is enough, since each image states its own width and height.
    quickDocument->textDocument()->addResource(QTextDocument::ImageResource, QUrl(kBlank), blank);
}

bool RichTextViews::openLink(const QString &url) const
{
    const std::optional<QUrl> target = linkTarget(url);
    if (!target || !m_opener)
        return false;
    // True tells the caller that the link was handed to the opener, not that anything opened.
    m_opener(*target);
    return true;
}

} // namespace orvell
