#pragma once

// What the emoji and sticker pickers show, as plain values: the sections of the open picker,
// the results of a search, the footer text, and the grid rows a list view draws.

#include "emoji/emoji.h"
#include "records/guild.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <span>

namespace orvell::picker {

// One cell of a grid: an emoji (standard or a server's) or a sticker.
struct Cell {
    // The text to insert or react with; for a server's emoji its token.
    QString emoji;
    // The shortcode shown in the footer: a table entry's first shortcode, a server emoji's or a
    // sticker's name; empty for a recent entry.
    QString name;
    // Drawn as an image from fileId.
    bool custom = false;
    QString fileId;
    bool animated = false;
    // A sticker's id; 0 for emoji.
    qint64 id = 0;

    bool operator==(const Cell &) const = default;
    QVariantMap toMap() const;
};

// A run of cells under one header. The key names the section across rebuilds.
struct Section {
    QString key;
    QString title;
    QList<Cell> cells;
    // With a jump button: its emoji, its size and its tooltip.
    bool jump = false;
    QString jumpEmoji;
    double jumpSize = 0;
    QString jumpTooltip;
};

inline const QString kRecentKey = QStringLiteral("recent");
inline const QString kResultsKey = QStringLiteral("results");

Cell tableCell(const EmojiInfo &info);
Cell guildEmojiCell(const GuildEmoji &emoji);
// A recent entry: no shortcode; a sole custom emoji token is drawn as its image.
Cell recentCell(const QString &text);
Cell stickerCell(const Sticker &sticker);

// The empty query's sections: the recent emoji when there are any, each server with emoji in
// the given order (headed by its name), then the seven categories of the table.
QList<Section> emojiSections(const QStringList &recent, std::span<const GuildPtr> guilds);
// A query's results: the server emoji whose name contains it (any case) in the given order,
// then the table's search. Empty for a blank query.
QList<Cell> emojiResults(const QString &query, const QList<GuildEmoji> &custom);
// Each server with stickers, in the given order, headed by its name.
QList<Section> stickerSections(std::span<const GuildPtr> guilds);

// What the footer reads for a hovered cell, or empty when the cell has no shortcode.
QString footerFor(const Cell &cell);
inline const QString kFooterHint = QStringLiteral("Наведите на эмодзи, чтобы увидеть код");

// One row of the scrolling list: a section's header, or up to `columns` of its cells.
struct Row {
    qint64 key = 0;
    bool header = false;
    QString title;
    QString section;
    QList<Cell> cells;

    bool operator==(const Row &) const = default;
};

// Cells per row for square cells at most `maxCell` wide filling `width`: at least one.
int columnsFor(double width, double maxCell);

// Gives each section key a number that stays the same for the life of the map, so a row's key
// survives other sections coming and going.
class SectionNumbers {
public:
    qint64 of(const QString &key);

private:
    QHash<QString, qint64> m_numbers;
};

// The sections laid out as rows of at most `columns` cells (at least one), each preceded by a
// header row when `headers` is set. `headerRows`, when given, receives each section's header
// row (or first row) by section key.
QList<Row> layoutRows(const QList<Section> &sections, int columns, bool headers,
                      SectionNumbers &numbers, QHash<QString, int> *headerRows = nullptr);

} // namespace orvell::picker
