/*
 * Fills the grid models of the emoji and sticker pickers. The refresh() of either model gathers
 * sections from the state's guilds, has picker::layoutRows() break them into rows for the current
 * column count and replaces the model's rows in one go. It then has keepShown() store a text per
 * guild of what that guild contributes, and note() compares server changes with those texts to
 * skip the ones that alter nothing on display. The emoji model also derives its jump list and the
 * first search result from the same sections.
 */
#include "picker_models.h"

#include "prefs/prefs.h"

#include <array>

namespace orvell {

namespace {

QVariant cellsOf(const PickerRow &row)
{
    QVariantList cells;
    cells.reserve(row.cells.size());
    for (const picker::Cell &cell : row.cells)
        cells.append(cell.toMap());
    return cells;
}

} // namespace

std::span<const RowRole<PickerRow>> PickerRow::roles()
{
    // The returned span only points at the array, so the array is static. Its size has to match
    // the entries: a larger number would leave a blank role at the end. The key goes out as a
    // double, QML's number type.
    static const std::array<RowRole<PickerRow>, 5> list{{
        {"key", [](const PickerRow &r) { return QVariant(double(r.key)); }},
        {"header", [](const PickerRow &r) { return QVariant(r.header); }},
        {"title", [](const PickerRow &r) { return QVariant(r.title); }},
        {"section", [](const PickerRow &r) { return QVariant(r.section); }},
        {"cells", cellsOf},
    }};
    return list;
}

std::span<const RowRole<PickerJump>> PickerJump::roles()
{
    // The row role is the index of the section's header row in the grid, taken from the same
    // refresh() that set the rows.
    static const std::array<RowRole<PickerJump>, 9> list{{
        {"key", [](const PickerJump &j) { return QVariant(double(j.key)); }},
        {"jumpKey", rowField<&PickerJump::jumpKey>},
        {"emoji", rowField<&PickerJump::emoji>},
        {"size", rowField<&PickerJump::size>},
        {"tooltip", rowField<&PickerJump::tooltip>},
        {"row", rowField<&PickerJump::row>},
        {"custom", rowField<&PickerJump::custom>},
        {"fileId", rowField<&PickerJump::fileId>},
        {"animated", rowField<&PickerJump::animated>},
    }};
    return list;
}

// PickerGridModel ---------------------------------------------------------------------------

void PickerGridModel::setAppState(AppState *state)
{
    // The parameter hides the method of the same name, hence this->.
    if (this->state() == state)
        return;
    setState(state);
    emit appStateChanged();
}

PickerGridModel::PickerGridModel(double maxCell, int columns, QObject *parent)
    : KeyedListModel<PickerRow>(parent)
    , m_maxCell(maxCell)
    , m_columns(columns)
{}

// A width of zero or less leaves the column count as it is. Rows are laid out again only when the
// count changes, while columnsChanged() goes out for every new width.
void PickerGridModel::setViewWidth(double width)
{
    if (width <= 0 || width == m_viewWidth)
        return;
    m_viewWidth = width;
    const int columns = picker::columnsFor(width, m_maxCell);
    if (columns != m_columns) {
        m_columns = columns;
        refresh();
    }
    emit columnsChanged();
}

void PickerGridModel::setColumns(int columns)
{
    // Zero and negative counts become 1. A later new width in setViewWidth() computes the count
    // afresh and replaces this one.
    columns = std::max(1, columns);
    if (m_columns == columns)
        return;
    m_columns = columns;
    refresh();
    emit columnsChanged();
}

// A row can hold fewer cells than there are columns, so the column is checked against the row's
// own cells. The pointer leads into the model's rows and must not be kept across a refresh().
const picker::Cell *PickerGridModel::cellAt(int row, int column) const
{
    if (row < 0 || row >= rows().size() || column < 0)
        return nullptr;
    const QList<picker::Cell> &cells = rows().at(row).cells;
    return column < cells.size() ? &cells.at(column) : nullptr;
}

bool PickerGridModel::note(const StoreChanges &changes)
{
    if (changes.all || changes.guildList) {
        m_rebuild = true;
        return true;
    }
    // Unread marks and the like come as server changes too: only what is shown counts.
    bool kept = false;
    for (const qint64 id : changes.guilds) {
        const GuildPtr guild = state() ? state()->guildById(id) : nullptr;
        // A guild that is gone, one that contributes nothing and an id never stored all read as an
        // empty text. Leaving a guild without entries is therefore no change, while leaving one
        // that had some is.
        if (m_shown.value(id) != (guild ? shownOf(*guild) : QString())) {
            m_updates.insert(id);
            kept = true;
        }
    }
    return kept;
}

// Runs at the end of refresh(), so the texts describe the rows just set. Clearing first drops
// guilds that are no longer listed.
void PickerGridModel::keepShown()
{
    m_shown.clear();
    if (!state())
        return;
    for (const GuildPtr &guild : state()->guilds())
        m_shown.insert(guild->id, shownOf(*guild));
}

// EmojiPickerModel --------------------------------------------------------------------------

// Cells at most 40 wide: 9 in the usual panel.
EmojiPickerModel::EmojiPickerModel(QObject *parent)
    : PickerGridModel(40, 9, parent)
{
    // Done here because the base constructor cannot reach this class's refresh().
    refresh();
}

void EmojiPickerModel::setPreferGuildId(qint64 id)
{
    if (m_preferGuildId == id)
        return;
    m_preferGuildId = id;
    emit preferGuildIdChanged();
}

void EmojiPickerModel::setQuery(const QString &query)
{
    // Spaces around the query do not count: "cat " after "cat" changes nothing. The rows are
    // rebuilt before the signal, so listeners find the new results in place.
    const QString trimmed = query.trimmed();
    if (m_query == trimmed)
        return;
    m_query = trimmed;
    refresh();
    emit queryChanged();
}

void EmojiPickerModel::refresh()
{
    const std::span<const GuildPtr> guilds =
        state() ? std::span<const GuildPtr>(state()->guilds()) : std::span<const GuildPtr>();
    QList<picker::Section> sections;
    if (m_query.isEmpty()) {
        const QStringList recent = state() ? state()->prefs().recentEmoji() : QStringList();
        sections = picker::emojiSections(recent, guilds);
    } else {
        const QList<GuildEmoji> custom = state() ? state()->customEmojis() : QList<GuildEmoji>();
        sections.append(picker::Section{
            picker::kResultsKey, {}, picker::emojiResults(m_query, custom), false, {}, 0, {}});
    }

    // Filled by layoutRows() with the row of each section's header, which the jumps below look up
    // by section key.
    QHash<QString, int> headerRows;
    const QList<picker::Row> laid =
        picker::layoutRows(sections, columns(), m_query.isEmpty(), m_numbers, &headerRows);
    QList<PickerRow> next;
    next.reserve(laid.size());
    for (const picker::Row &row : laid)
        next.append(PickerRow{row});
    // Set before the jumps, whose row numbers refer to these rows.
    setRows(std::move(next));

    QList<PickerJump> jumps;
    if (m_query.isEmpty()) {
        for (const picker::Section &section : std::as_const(sections)) {
            // Sections without cells get no jump, which also keeps constFirst() below from being
            // called on an empty list.
            if (!section.jump || section.cells.isEmpty())
                continue;
            const picker::Cell &first = section.cells.constFirst();
            jumps.append(PickerJump{m_numbers.of(section.key), section.key, section.jumpEmoji,
                                    section.jumpSize, section.jumpTooltip,
                                    headerRows.value(section.key), first.custom, first.fileId,
                                    first.animated});
        }
    }
    m_jumps.setRows(std::move(jumps));
    keepShown();

    // Empty without a query, so chooseFirst() picks nothing then. resultsChanged() follows this
    // first result alone; a query that changes only the later ones does not emit it.
    const QString first =
        m_query.isEmpty() || sections.isEmpty() || sections.constFirst().cells.isEmpty()
            ? QString()
            : sections.constFirst().cells.constFirst().emoji;
    if (first != m_firstResult) {
        m_firstResult = first;
        emit resultsChanged();
    }
}

// The guild's name and a line per emoji, so a rename counts as a change too, but only for a guild
// that has emoji. A guild "Club" with the animated emoji 7, "wave", in file "f1" gives "Club", a
// line break and "7 wave f1a".
QString EmojiPickerModel::shownOf(const Guild &guild) const
{
    if (guild.emojis.isEmpty())
        return {};
    QString shown = guild.name;
    for (const GuildEmoji &emoji : guild.emojis) {
        shown += QLatin1Char('\n') + QString::number(emoji.id) + QLatin1Char(' ') + emoji.name +
                 QLatin1Char(' ') + emoji.fileId + (emoji.animated ? u'a' : u's');
    }
    return shown;
}

void EmojiPickerModel::hover(int row, int column)
{
    const picker::Cell *cell = cellAt(row, column);
    if (!cell)
        return;
    // A cell without footer text keeps the previous footer, and so does a position outside the
    // cells.
    const QString text = picker::footerFor(*cell);
    if (text.isEmpty() || text == m_footer)
        return;
    m_footer = text;
    emit footerChanged();
}

QString EmojiPickerModel::choose(int row, int column)
{
    const picker::Cell *cell = cellAt(row, column);
    // A copy: choosing rebuilds the rows the cell lives in.
    return cell ? chooseText(cell->emoji) : QString();
}

QString EmojiPickerModel::chooseFirst()
{
    return m_firstResult.isEmpty() ? QString() : chooseText(m_firstResult);
}

// Taken by value because chooseFirst() passes m_firstResult, which refresh() may overwrite before
// the return. Without a state the text is still returned, just not remembered.
QString EmojiPickerModel::chooseText(QString emoji)
{
    if (emoji.isEmpty())
        return {};
    if (state()) {
        state()->rememberEmoji(emoji);
        // Lays the rows out again at once, so that the recent emoji include this choice when no
        // query is set.
        refresh();
    }
    return emoji;
}

// StickerPickerModel ------------------------------------------------------------------------

// Cells at most 100 wide: 5 in the usual panel.
StickerPickerModel::StickerPickerModel(QObject *parent)
    : PickerGridModel(100, 5, parent)
{
    // Follows the row count, so it can also fire when the model was not empty before and is not
    // empty after.
    connect(this, &KeyedListBase::countChanged, this, [this] { emit emptyChanged(); });
}

// The emoji model's path without query and jumps; with no state the guild list is empty.
void StickerPickerModel::refresh()
{
    const std::span<const GuildPtr> guilds =
        state() ? std::span<const GuildPtr>(state()->guilds()) : std::span<const GuildPtr>();
    const QList<picker::Row> laid =
        picker::layoutRows(picker::stickerSections(guilds), columns(), true, m_numbers);
    QList<PickerRow> next;
    next.reserve(laid.size());
    for (const picker::Row &row : laid)
        next.append(PickerRow{row});
    setRows(std::move(next));
    keepShown();
}

// Built from stickers alone, so a change to a guild's emoji does not make note() act for this
// model.
QString StickerPickerModel::shownOf(const Guild &guild) const
{
    if (guild.stickers.isEmpty())
        return {};
    QString shown = guild.name;
    for (const Sticker &sticker : guild.stickers) {
        shown += QLatin1Char('\n') + QString::number(sticker.id) + QLatin1Char(' ') + sticker.name +
                 QLatin1Char(' ') + sticker.fileId + (sticker.animated ? u'a' : u's');
    }
    return shown;
}

// A position outside the cells gives an empty map.
QVariantMap StickerPickerModel::sticker(int row, int column) const
{
    const picker::Cell *cell = cellAt(row, column);
    if (!cell)
        return {};
    return {{QStringLiteral("id"), double(cell->id)},
            {QStringLiteral("fileId"), cell->fileId},
            {QStringLiteral("name"), cell->name},
            {QStringLiteral("animated"), cell->animated}};
}

} // namespace orvell
