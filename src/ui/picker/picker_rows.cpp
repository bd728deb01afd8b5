/*
 * Turns server records and the emoji table into plain values a picker grid can draw. Emoji and
 * stickers first become cells in one common shape, cells are gathered into sections, and
 * layoutRows cuts the sections into keyed rows. A search skips the sections and yields a flat list
 * of cells. The only state that outlives a call is the caller's SectionNumbers, which must be
 * passed again on the next layout for row keys to stay the same.
 */
#include "picker_rows.h"

#include "richtext/markdown.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace orvell::picker {

QVariantMap Cell::toMap() const
{
    return {{QStringLiteral("emoji"), emoji},       {QStringLiteral("name"), name},
            {QStringLiteral("custom"), custom},     {QStringLiteral("fileId"), fileId},
            {QStringLiteral("animated"), animated}, {QStringLiteral("id"), double(id)}};
}

Cell tableCell(const EmojiInfo &info)
{
    // value(0) gives an empty string when the entry has no shortcodes, and footerFor then gives no
    // text.
    return Cell{info.emoji, info.shortcodes.value(0), false, {}, false, 0};
}

Cell guildEmojiCell(const GuildEmoji &emoji)
{
    return Cell{customEmojiTokenText(emoji.name, emoji.fileId, emoji.animated),
                emoji.name,
                true,
                emoji.fileId,
                emoji.animated,
                0};
}

Cell recentCell(const QString &text)
{
    Cell cell{text, {}, false, {}, false, 0};
    const QRegularExpressionMatch match = customEmojiToken().match(text);
    // The token has to span the whole text. A token with anything before or after it stays an
    // ordinary text cell, since one image could not stand for all of it.
    if (match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size()) {
        cell.custom = true;
        cell.animated = !match.captured(1).isEmpty();
        cell.fileId = match.captured(3);
    }
    return cell;
}

Cell stickerCell(const Sticker &sticker)
{
    return Cell{{}, sticker.name, true, sticker.fileId, sticker.animated, sticker.id};
}

QList<Section> emojiSections(const QStringList &recent, std::span<const GuildPtr> guilds)
{
    QList<Section> sections;
    if (!recent.isEmpty()) {
        Section section{kRecentKey, QStringLiteral("Недавние"), {}, false, {}, 0, {}};
        section.cells.reserve(recent.size());
        for (const QString &text : recent)
            section.cells.append(recentCell(text));
        sections.append(std::move(section));
    }
    for (const GuildPtr &guild : guilds) {
        if (!guild || guild->emojis.isEmpty())
            continue;
        // The decimal id is the key, so renaming a server leaves its row keys alone, and it cannot
        // equal kRecentKey or kResultsKey.
        Section section{QString::number(guild->id), guild->name, {}, true, {}, 15, guild->name};
        section.cells.reserve(guild->emojis.size());
        for (const GuildEmoji &emoji : guild->emojis)
            section.cells.append(guildEmojiCell(emoji));
        section.jumpEmoji = section.cells.constFirst().emoji;
        sections.append(std::move(section));
    }
    const QList<EmojiInfo> &table = emojiTable();
    for (const EmojiCategoryInfo &category : emojiCategories()) {
        Section section{category.key, category.title, {}, true, {}, 18, category.title};
        // The table is scanned once per category, so cells keep the table's order within their
        // section.
        for (const EmojiInfo &info : table) {
            if (info.category == category.key)
                section.cells.append(tableCell(info));
        }
        // An empty category is dropped here, before constFirst() below, which needs at least one
        // cell.
        if (section.cells.isEmpty())
            continue;
        section.jumpEmoji = section.cells.constFirst().emoji;
        sections.append(std::move(section));
    }
    return sections;
}

QList<Cell> emojiResults(const QString &query, const QList<GuildEmoji> &custom)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return {};
    QList<Cell> cells;
    for (const GuildEmoji &emoji : custom) {
        // Both sides are lowercased, so "CAT" finds a server emoji named "BlackCat".
        if (emoji.name.toLower().contains(q))
            cells.append(guildEmojiCell(emoji));
    }
    for (const EmojiInfo &info : searchEmoji(q, 120))
        cells.append(tableCell(info));
    return cells;
}

QList<Section> stickerSections(std::span<const GuildPtr> guilds)
{
    QList<Section> sections;
    for (const GuildPtr &guild : guilds) {
        if (!guild || guild->stickers.isEmpty())
            continue;
        Section section{QString::number(guild->id), guild->name, {}, false, {}, 0, {}};
        section.cells.reserve(guild->stickers.size());
        for (const Sticker &sticker : guild->stickers)
            section.cells.append(stickerCell(sticker));
        sections.append(std::move(section));
    }
    return sections;
}

QString footerFor(const Cell &cell)
{
    if (cell.name.isEmpty())
        return {};
    // Server emoji and stickers read ":name:", because their token or empty text would mean
    // nothing in the footer. A table emoji is shown itself before its shortcode.
    if (cell.custom)
        return QLatin1Char(':') + cell.name + QLatin1Char(':');
    return cell.emoji + QStringLiteral("  :") + cell.name + QLatin1Char(':');
}

int columnsFor(double width, double maxCell)
{
    // Written as negated comparisons so that NaN also ends up here, along with zero and negative
    // sizes.
    if (!(width > 0) || !(maxCell > 0))
        return 1;
    // A hair over a whole number of cells is not worth a column of slivers.
    return std::max(1, static_cast<int>(std::ceil(width / maxCell - 1e-6)));
}

qint64 SectionNumbers::of(const QString &key)
{
    const auto it = m_numbers.constFind(key);
    if (it != m_numbers.cend())
        return *it;
    // Numbers start at 1 and entries are not removed, so size + 1 is always unused.
    const qint64 number = m_numbers.size() + 1;
    m_numbers.insert(key, number);
    return number;
}

QList<Row> layoutRows(const QList<Section> &sections, int columns, bool headers,
                      SectionNumbers &numbers, QHash<QString, int> *headerRows)
{
    // With zero columns the loop over the cells below would not advance.
    columns = std::max(1, columns);
    QList<Row> rows;
    for (const Section &section : sections) {
        // Row keys: the section's number above, the row within the section below.
        const qint64 base = numbers.of(section.key) << 32;
        // Taken before anything is appended, so the current size is the index of the section's
        // first row.
        if (headerRows)
            headerRows->insert(section.key, static_cast<int>(rows.size()));
        if (headers)
            rows.append(Row{base, true, section.title.toUpper(), section.key, {}});
        // Index 0 belongs to the header even when headers are off, so cell rows keep their keys
        // either way. Section number 2 with 10 cells in 4 columns gets header key 2 << 32, then
        // that base plus 1, 2 and 3 for rows of 4, 4 and 2 cells. Section keys must differ within
        // one call, or rows would share keys.
        qint64 index = 1;
        for (qsizetype at = 0; at < section.cells.size(); at += columns)
            rows.append(
                Row{base | index++, false, {}, section.key, section.cells.mid(at, columns)});
    }
    return rows;
}

} // namespace orvell::picker
