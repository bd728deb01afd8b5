/*
 * Works out the soundboard's geometry, display texts and limits as free functions that keep no
 * state between calls, so their order doesn't matter. SoundRules builds on them for QML. Its
 * readSound is the one place here that touches the disk: it checks the path, then the measured
 * size, then the bytes really read, and returns either an error text or the bytes with a suggested
 * name.
 */
#include "sound_rules.h"

#include "api/api_exception.h"
#include "home_layout.h"
#include "records/enums.h"
#include "richtext/markdown.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace orvell::sounds {

QSizeF panelSize(int count, qreal screenWidth)
{
    const qreal width = std::min(screenWidth - 16, qreal(340));
    if (count <= 0)
        return {width, 220};
    // Rounds up to full rows of three: 7 sounds make (7 + 2) / 3 = 3 rows and a height of 3 * 62 +
    // 60 = 246. One row gives 122 and is raised to 130; six rows give 432 and are cut to 380.
    const int rows = (count + 2) / 3;
    return {width, qreal(std::clamp(rows * 62 + 60, 130, 380))};
}

QPointF panelPosition(QPointF anchor, QSizeF size, QSizeF screen)
{
    return {home::fitPos(anchor.x() - size.width() / 2, size.width(), screen.width()),
            home::fitPos(anchor.y() - size.height() - 8, size.height(), screen.height())};
}

QString durationText(int durationMs)
{
    // Tenths, rounded once, so 2250 ms reads 2,3 and never 2,2 from a float's error.
    const qint64 tenths = (qint64(std::max(durationMs, 0)) + 50) / 100;
    // 2250 ms arrives here as 23 tenths, split into 2 and 3. A negative duration was raised to 0
    // above and reads "0,0 с".
    return QStringLiteral("%1,%2 с").arg(tenths / 10).arg(tenths % 10);
}

QString tooltip(const QString &name, int durationMs)
{
    return name + QStringLiteral(" · ") + durationText(durationMs);
}

QString shownEmoji(const QString &emoji)
{
    return emoji.isEmpty() ? QStringLiteral("🔊") : emoji;
}

QString suggestedName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 doesn't count as an extension, so ".mp3" stays whole, while "a.b.mp3" gives
    // "a.b".
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    // Characters, not UTF-16 units: an emoji is one character of two units.
    qsizetype end = 0;
    for (int chars = 0; end < stem.size() && chars < kMaxNameChars; ++chars) {
        // Only a complete surrogate pair moves by two; a lone half counts as one character, so the
        // loop still advances on malformed text.
        if (stem.at(end).isHighSurrogate() && end + 1 < stem.size() &&
            stem.at(end + 1).isLowSurrogate())
            end += 2;
        else
            end += 1;
    }
    return stem.left(end);
}

bool fileTooLarge(qint64 bytes)
{
    return bytes > kMaxFileBytes;
}

bool canUpload(int count)
{
    return count < kMaxSounds;
}

QString title(int count)
{
    return QStringLiteral("Звуки — %1 из %2").arg(count).arg(kMaxSounds);
}

bool canManage(qint64 permissions)
{
    return hasPermission(permissions, Permission::manageExpressions);
}

bool isCustomEmoji(const QString &text)
{
    const QRegularExpressionMatch match = customEmojiToken().match(text);
    // The token must span the whole text; one with other text around it doesn't count.
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size();
}

QString playErrorText(const ApiException &error)
{
    if (error.error() == QLatin1String("too_fast"))
        return QStringLiteral("Не так часто — подождите пару секунд");
    return error.message();
}

} // namespace orvell::sounds

namespace orvell {

QStringList SoundRules::fileFilters() const
{
    return {
        QStringLiteral("Звук (*.mp3 *.wav *.ogg *.oga *.opus *.m4a *.aac *.flac *.webm *.mp4)")};
}

QVariantMap SoundRules::readSound(const QUrl &url) const
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);
    const QString unreadable = QStringLiteral("Не удалось открыть файл");
    // isFile() also turns away folders and paths that don't exist.
    if (path.isEmpty() || !info.isFile())
        return {{QStringLiteral("error"), unreadable}};
    const QString tooLarge = QStringLiteral("Файл должен быть меньше 4 МБ");
    if (sounds::fileTooLarge(info.size()))
        return {{QStringLiteral("error"), tooLarge}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{QStringLiteral("error"), unreadable}};
    // Read no more than the limit and one byte: a file that grew since it was measured is
    // still refused, without reading all of it.
    const QByteArray bytes = file.read(sounds::kMaxFileBytes + 1);
    if (sounds::fileTooLarge(bytes.size()))
        return {{QStringLiteral("error"), tooLarge}};
    return {{QStringLiteral("name"), info.fileName()},
            {QStringLiteral("bytes"), bytes},
            {QStringLiteral("suggested"), sounds::suggestedName(info.fileName())}};
}

} // namespace orvell
