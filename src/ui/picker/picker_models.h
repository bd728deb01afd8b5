#pragma once

#include "keyed_list_model.h"
#include "picker_rows.h"

#include <QAbstractItemModel>

namespace orvell {

struct PickerRow : picker::Row {
    bool operator==(const PickerRow &) const = default;
    static std::span<const RowRole<PickerRow>> roles();
};

// A jump button of the emoji picker: its section's emoji and title, and the row of the
// section's header to scroll to.
struct PickerJump {
    qint64 key = 0;
    QString jumpKey;
    QString emoji;
    double size = 0;
    QString tooltip;
    int row = 0;
    // A server's emoji, drawn as its image.
    bool custom = false;
    QString fileId;
    bool animated = false;

    bool operator==(const PickerJump &) const = default;
    static std::span<const RowRole<PickerJump>> roles();
};

// The rows of a picker's scrolling grid (section headers and rows of `columns` cells), built
// from the store and patched from its reports: a server's emoji or stickers changing touches
// that server's rows only. Only the rows on screen get delegates, so a picker with every
// server's emoji opens as fast as one with a few.
class PickerGridModel : public KeyedListModel<PickerRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    // The grid's width: it sets the cells per row, square and at most `maxCell` wide. A width
    // of 0 (not laid out yet) keeps the columns there are.
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY columnsChanged)
    Q_PROPERTY(int columns READ columns NOTIFY columnsChanged)
    Q_PROPERTY(double cellSize READ cellSize NOTIFY columnsChanged)

public:
    PickerGridModel(double maxCell, int columns, QObject *parent);

    void setAppState(AppState *state);
    double viewWidth() const { return m_viewWidth; }
    void setViewWidth(double width);
    int columns() const { return m_columns; }
    // Sets the columns outright, whatever the width (views set the width instead).
    void setColumns(int columns);
    double cellSize() const { return m_viewWidth > 0 ? m_viewWidth / m_columns : m_maxCell; }

    // The cell at (row, column), or none.
    const picker::Cell *cellAt(int row, int column) const;

signals:
    void appStateChanged();
    void columnsChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &) override { refresh(); }
    void rebuild() override { refresh(); }

    // Builds the rows again from the store; the list reaches views as row differences.
    virtual void refresh() = 0;
    // What of a server this picker shows, so reports of anything else about it cost nothing.
    virtual QString shownOf(const Guild &guild) const = 0;
    // Remembers what is shown of every server, after a refresh.
    void keepShown();

    picker::SectionNumbers m_numbers;

private:
    QHash<qint64, QString> m_shown;
    double m_maxCell;
    double m_viewWidth = 0;
    int m_columns;
};

// The emoji picker: its sections for an empty query (recent, each server's emoji, the
// categories) or the grid of results, the jump bar, the footer, and choosing.
class EmojiPickerModel : public PickerGridModel {
    Q_OBJECT
    // Accepted from callers; the sections and the search keep the server list's order.
    Q_PROPERTY(
        qint64 preferGuildId READ preferGuildId WRITE setPreferGuildId NOTIFY preferGuildIdChanged)
    // Stored trimmed.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QAbstractItemModel *jumps READ jumps CONSTANT)
    Q_PROPERTY(QString footer READ footer NOTIFY footerChanged)
    // The emoji Enter would choose: the first result, or empty.
    Q_PROPERTY(QString firstResult READ firstResult NOTIFY resultsChanged)
    Q_PROPERTY(bool noResults READ noResults NOTIFY resultsChanged)

public:
    explicit EmojiPickerModel(QObject *parent = nullptr);

    qint64 preferGuildId() const { return m_preferGuildId; }
    void setPreferGuildId(qint64 id);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QAbstractItemModel *jumps() { return &m_jumps; }
    const HandedListModel<PickerJump> &jumpList() const { return m_jumps; }
    QString footer() const { return m_footer; }
    QString firstResult() const { return m_firstResult; }
    bool noResults() const { return !m_query.isEmpty() && m_firstResult.isEmpty(); }

    // The pointer is over this cell: the footer names it when it has a shortcode.
    Q_INVOKABLE void hover(int row, int column);
    // Records the cell's emoji as recently used and gives its text (empty for no cell).
    Q_INVOKABLE QString choose(int row, int column);
    // The same for the first result of a query; empty when there is none.
    Q_INVOKABLE QString chooseFirst();

signals:
    void preferGuildIdChanged();
    void queryChanged();
    void footerChanged();
    void resultsChanged();

protected:
    void refresh() override;
    QString shownOf(const Guild &guild) const override;

private:
    QString chooseText(QString emoji);

    HandedListModel<PickerJump> m_jumps;
    qint64 m_preferGuildId = 0;
    QString m_query;
    QString m_footer = picker::kFooterHint;
    QString m_firstResult;
};

// The sticker picker: each server's stickers under its name.
class StickerPickerModel : public PickerGridModel {
    Q_OBJECT
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    explicit StickerPickerModel(QObject *parent = nullptr);

    bool empty() const { return count() == 0; }
    // { id, fileId, name, animated } of the cell, or empty for no cell.
    Q_INVOKABLE QVariantMap sticker(int row, int column) const;

signals:
    void emptyChanged();

protected:
    void refresh() override;
    QString shownOf(const Guild &guild) const override;
};

} // namespace orvell
