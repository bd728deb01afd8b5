/*
 * Turns the compiled-in emoji rows into Qt lists on first use and answers searches and exact
 * shortcode lookups from them. The table is built on top of the category list, since a raw row
 * names its category by position; the search walks the table, and the lookup keeps a hash built
 * from it. These lists and the hash are not changed once built, so the returned references hold
 * for the rest of the run.
 */
#include "emoji/emoji.h"

#include "emoji/emoji_data.h"

#include <QHash>

namespace orvell {

const QList<EmojiCategoryInfo> &emojiCategories()
{
    static const QList<EmojiCategoryInfo> categories = [] {
        QList<EmojiCategoryInfo> list;
        for (const RawCategory &raw : rawEmojiCategories())
            list.append({QString::fromUtf8(raw.key), QString::fromUtf8(raw.title)});
        return list;
    }();
    return categories;
}

const QList<EmojiInfo> &emojiTable()
{
    static const QList<EmojiInfo> table = [] {
        const QList<EmojiCategoryInfo> &categories = emojiCategories();
        QList<EmojiInfo> list;
        list.reserve(static_cast<qsizetype>(rawEmojiTable().size()));
        for (const RawEmoji &raw : rawEmojiTable()) {
            // raw.category is a position in rawEmojiCategories(), so the categories cannot be
            // reordered without renumbering the rows.
            EmojiInfo info{QString::fromUtf8(raw.emoji), categories.at(raw.category).key, {}};
            for (const char *code : raw.shortcodes) {
                if (*code)
                    info.shortcodes.append(QString::fromUtf8(code));
            }
            list.append(std::move(info));
        }
        return list;
    }();
    return table;
}

QList<EmojiInfo> searchEmoji(const QString &query, int limit)
{
    const QString q = query.toLower();
    // An empty query would match every shortcode, and the size check below would never stop the
    // loop at a limit of 0.
    if (q.isEmpty() || limit <= 0)
        return {};
    QList<EmojiInfo> prefix;
    QList<EmojiInfo> substring;
    for (const EmojiInfo &entry : emojiTable()) {
        bool starts = false;
        bool contains = false;
        for (const QString &code : entry.shortcodes) {
            starts |= code.startsWith(q);
            contains |= code.contains(q);
        }
        if (starts) {
            prefix.append(entry);
            // Nothing further on can outrank a full prefix group, so the scan ends here.
            if (prefix.size() == limit)
                break;
        } else if (contains && substring.size() < limit) {
            substring.append(entry);
        }
    }
    prefix.append(substring);
    // With limit 5, 3 prefix and 4 substring matches join to 7 and are cut to 5. The min keeps
    // resize from padding a shorter list with blank entries.
    prefix.resize(std::min<qsizetype>(prefix.size(), limit));
    return prefix;
}

std::optional<QString> emojiByShortcode(const QString &name)
{
    // The first entry wins when two share a shortcode, as the table's order ranks them.
    static const QHash<QString, QString> byCode = [] {
        QHash<QString, QString> index;
        for (const EmojiInfo &entry : emojiTable()) {
            for (const QString &code : entry.shortcodes) {
                if (!index.contains(code))
                    index.insert(code, entry.emoji);
            }
        }
        return index;
    }();
    const auto it = byCode.constFind(name.toLower());
    return it == byCode.constEnd() ? std::nullopt : std::optional(*it);
}

} // namespace orvell
