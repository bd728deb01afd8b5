#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvell {

// One emoji as the pickers and the composer show it: the text to insert or react with, its
// category key and its lower-case shortcodes, the first being the one shown in labels.
struct EmojiInfo {
    QString emoji;
    QString category;
    QStringList shortcodes;
};

struct EmojiCategoryInfo {
    QString key;
    QString title;
};

// The built-in table, in display order within each category and ranking order of search.
const QList<EmojiInfo> &emojiTable();
// The seven categories in display order, with their titles.
const QList<EmojiCategoryInfo> &emojiCategories();

// At most `limit` entries whose shortcodes contain the query (any case): those with a shortcode
// starting with it first, then the others, each group in table order.
QList<EmojiInfo> searchEmoji(const QString &query, int limit);
// The emoji of the first entry with exactly this shortcode (any case), or none.
std::optional<QString> emojiByShortcode(const QString &name);

} // namespace orvell
