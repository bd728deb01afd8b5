#pragma once

// A fixed row of colours to choose from (role colours, profile colours), as a list model: each
// row's key and `rgb` are the RGB value, -1 for "no colour".

#include "keyed_list_model.h"

namespace orvell {

struct ColorChoiceRow {
    qint64 key = 0;
    bool operator==(const ColorChoiceRow &) const = default;
    static std::span<const RowRole<ColorChoiceRow>> roles()
    {
        static constexpr RowRole<ColorChoiceRow> table[]{
            {"rgb", [](const ColorChoiceRow &row) { return QVariant(int(row.key)); }}};
        return table;
    }
};

// The model of `colors` (RGB, -1 for none), owned by `parent`.
inline QAbstractItemModel *colorChoices(QObject *parent, const QList<int> &colors)
{
    auto *model = new HandedListModel<ColorChoiceRow>(parent);
    QList<ColorChoiceRow> rows;
    for (const int color : colors)
        rows.append(ColorChoiceRow{color});
    model->setRows(std::move(rows));
    return model;
}

} // namespace orvell
