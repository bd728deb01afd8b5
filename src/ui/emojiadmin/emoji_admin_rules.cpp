// The rules of a server's emoji and sticker pages.
#include "emoji_admin_rules.h"

#include <algorithm>
#include <cmath>

namespace orvell::emojiadmin {

namespace {

bool allowedInName(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// Room under the sticker for its name: a line of 12.5 px text and 6 of space below it.
constexpr qreal kStickerNameRoom = 36;

} // namespace

bool canUploadEmoji(int count)
{
    return count < kMaxEmojis;
}

bool canUploadSticker(int count)
{
    return count < kMaxStickers;
}

QString emojiTitle(int count)
{
    return QStringLiteral("Эмодзи — %1 из %2").arg(count).arg(kMaxEmojis);
}

QString stickerTitle(int count)
{
    return QStringLiteral("Стикеры — %1 из %2").arg(count).arg(kMaxStickers);
}

QString suggestEmojiName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString lower = (dot >= 0 ? fileName.left(dot) : fileName).toLower();

    QString name;
    name.reserve(lower.size());
    bool inRun = false;
    for (const QChar c : lower) {
        if (allowedInName(c)) {
            name.append(c);
            inRun = false;
        } else if (!inRun) {
            // A character outside the BMP is two units but one run all the same.
            name.append(QLatin1Char('_'));
            inRun = true;
        }
    }

    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && name.at(first) == QLatin1Char('_'))
        ++first;
    while (last > first && name.at(last - 1) == QLatin1Char('_'))
        --last;
    name = name.mid(first, last - first);

    if (name.size() < 2)
        return QStringLiteral("emoji");
    // Only ASCII is left, so units are characters.
    return name.left(kMaxEmojiNameChars);
}

QString stickerNameFromFile(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString cleanEmojiName(const QString &text)
{
    QString name = text;
    name.remove(QLatin1Char(':'));
    return name.trimmed();
}

QString emptyNameError()
{
    return QStringLiteral("Введите название");
}

QString emojiDeleteQuestion(const QString &name)
{
    return QStringLiteral("Удалить :") + name +
           QStringLiteral(":? В старых сообщениях он останется виден.");
}

QString stickerDeleteQuestion(const QString &name)
{
    return QStringLiteral("Удалить «") + name + QStringLiteral("»?");
}

qreal stickerTileSize(qreal width)
{
    const qreal gaps = (kStickerColumns - 1) * kStickerSpacing;
    // Whole pixels, so that four cells always fit the row and the tiles stay sharp.
    return std::max(qreal(0), std::floor((width - gaps) / kStickerColumns));
}

qreal stickerImageSize(qreal tileSize)
{
    return std::clamp(tileSize - kStickerNameRoom, qreal(0), kStickerImageSize);
}

} // namespace orvell::emojiadmin
