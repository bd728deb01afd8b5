/*
 * Turns attachment values into what the chat block shows: preview sizes, album tiles, card
 * colours, text lines and a file name for saving. The functions keep no state between calls, so a
 * result depends on the arguments alone. For an album, albumRows() decides how many items each row
 * takes, albumLayout() places them, and albumHeight() reads the total from the finished tiles. For
 * a save, suggestedSaveName() runs the helpers at the top in a fixed order: drop characters, trim
 * the ends, defuse device names, cut to length.
 */
#include "attachment_rules.h"

#include "chat_format.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace orvell::attachments {

namespace {

const QString kJoin = QStringLiteral("  ·  ");

// Width ÷ height of an album item, kept within bounds so that no tile turns into a sliver;
// an item without both dimensions counts as square.
double albumRatio(const Attachment &a)
{
    if (!a.width || !a.height)
        return 1;
    // A height of 0 or less is raised to 1 to avoid dividing by zero. A 3000x1000 picture gives
    // 3.0 and is held at 1.8; a width of 0 gives 0 and is raised to 0.6, so the sum of a row's
    // ratios is always above zero.
    const double ratio = double(*a.width) / double(std::max(*a.height, 1));
    return std::clamp(ratio, 0.6, 1.8);
}

bool isForbidden(char16_t c)
{
    switch (c) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        break;
    }
    // Direction overrides and isolates can make "exe.txt" look like "txt.exe".
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

// Control characters, characters some system forbids, and halves of broken surrogate pairs go.
QString dropForbidden(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A valid pair is copied whole and the index moves past its second half. Any surrogate
        // that reaches the next check is therefore unpaired and gets dropped.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += c;
            out += name.at(++i);
            continue;
        }
        if (c.isSurrogate() || c.category() == QChar::Other_Control || isForbidden(c.unicode()))
            continue;
        out += c;
    }
    return out;
}

// Dots and spaces at either end: a leading dot hides a file, trailing ones Windows drops.
QString trimDotsAndSpaces(QString name)
{
    const auto trimmed = [](QChar c) { return c == u'.' || c.isSpace(); };
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && trimmed(name.at(start)))
        ++start;
    while (end > start && trimmed(name.at(end - 1)))
        --end;
    return name.mid(start, end - start);
}

// Windows opens a device for these names, whatever follows the first dot.
bool isDeviceName(const QString &name)
{
    // Only the part before the first dot counts, without outer spaces or case: "con .tar.gz" gives
    // "CON".
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList fixed{"CON", "PRN", "AUX", "NUL"};
    if (fixed.contains(stem))
        return true;
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem.at(3) >= u'1' && stem.at(3) <= u'9';
}

// Cut to the limit, keeping a short extension and never splitting a surrogate pair.
QString cutToLength(const QString &name)
{
    if (name.size() <= kMaxSaveNameLength)
        return name;
    constexpr qsizetype kMaxKeptExtension = 16; // the dot included
    // The extension survives only if it is short and does not start the name. With 250 units
    // ending in ".pdf", 4 are kept for the extension and the stem is cut to 196, which makes 200.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension =
        dot > 0 && name.size() - dot <= kMaxKeptExtension ? name.mid(dot) : QString();
    QString stem = name.left(kMaxSaveNameLength - extension.size());
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    // The cut can leave a dot or space at the new end of the stem, so it is trimmed again; the
    // result may then be shorter than the limit.
    return trimDotsAndSpaces(stem) + extension;
}

} // namespace

bool isMedia(const Attachment &attachment)
{
    return attachment.isImage() || attachment.isInlineVideo();
}

Split split(const QList<Attachment> &attachments)
{
    Split result;
    for (const Attachment &a : attachments)
        (isMedia(a) ? result.media : result.others).append(a);
    return result;
}

QSizeF singlePreviewSize(const Attachment &attachment, double available)
{
    // Sizes of 1000x500 with 500 available give room 400 and scale 0.4, so 400x200. The minimum
    // side is applied after scaling and can break the proportions: 2000x100 scales to 400x20 and
    // becomes 400x60. It also wins over the room, so the result is 60 wide even when less is
    // available.
    const double room = std::clamp(available, 0.0, kMaxWidth);
    const double w = std::max(attachment.width.value_or(400), 1);
    const double h = std::max(attachment.height.value_or(300), 1);
    const double scale = std::min({room / w, kMaxPreviewHeight / h, 1.0});
    return {std::max(w * scale, kMinPreviewSide), std::max(h * scale, kMinPreviewSide)};
}

QList<int> albumRows(int n)
{
    // For 0 to 10 the row sizes add up to exactly n, and above that to 10. albumLayout() relies on
    // this: a larger sum would make it read past the end of the media list.
    switch (n) {
    case 0:
        return {};
    case 1:
        return {1};
    case 2:
        return {2};
    case 3:
        return {1, 2};
    case 4:
        return {2, 2};
    case 5:
        return {2, 3};
    case 6:
        return {3, 3};
    case 7:
        return {2, 2, 3};
    case 8:
        return {2, 3, 3};
    case 9:
        return {3, 3, 3};
    default:
        return n < 0 ? QList<int>{} : QList<int>{2, 2, 3, 3};
    }
}

double albumWidth(double available)
{
    return std::clamp(available, 0.0, kMaxWidth);
}

QList<TileRect> albumLayout(const QList<Attachment> &media, double available)
{
    const double width = albumWidth(available);
    QList<TileRect> tiles;
    int next = 0;
    double y = 0;
    for (const int k : albumRows(static_cast<int>(media.size()))) {
        double sum = 0;
        for (int j = 0; j < k; ++j)
            sum += albumRatio(media.at(next + j));
        // The gaps are taken off before the width is shared. Ratios 1.0 and 1.5 in a 400 wide
        // album leave 397 usable, so the row is 397 / 2.5 = 158.8 high and the tiles are 158.8 and
        // 238.2 wide.
        const double usable = std::max(width - kAlbumGap * (k - 1), 0.0);
        // When the height is clamped the widths stay as they are, so the row still fills the album
        // but its tiles no longer match their items' ratios. A row with one item may be taller.
        const double rowHeight = std::clamp(usable / sum, 90.0, k == 1 ? 260.0 : 200.0);
        double x = 0;
        for (int j = 0; j < k; ++j, ++next) {
            const double tileWidth = albumRatio(media.at(next)) * usable / sum;
            tiles.append({next, QRectF(x, y, tileWidth, rowHeight)});
            x += tileWidth + kAlbumGap;
        }
        y += rowHeight + kAlbumGap;
    }
    return tiles;
}

double albumHeight(const QList<TileRect> &tiles)
{
    // Reading the last tile's bottom leaves out the gap that albumLayout() adds after every row,
    // the last included.
    return tiles.isEmpty() ? 0 : tiles.back().rect.bottom();
}

QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    // "photo.jpeg" gives "JPEG" and "a.torrent" gives "TORR", so longer names in fileTypeColor()
    // could not match.
    return fileName.mid(dot + 1, 4).toUpper();
}

QColor fileTypeColor(const QString &extension, const QString &contentType, const QColor &accent)
{
    const QString ext = extension.toUpper();
    const auto any = [&ext](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(),
                           [&ext](const char *name) { return ext == QLatin1String(name); });
    };
    if (ext == QLatin1String("PDF"))
        return QColor(0xE5534B);
    if (any({"DOC", "DOCX", "RTF", "ODT", "TXT", "MD"}))
        return QColor(0x4A90E2);
    if (any({"XLS", "XLSX", "CSV", "ODS"}))
        return QColor(0x3BA55C);
    if (any({"PPT", "PPTX", "ODP"}))
        return QColor(0xE8833A);
    // The first match wins, so the order matters: an "APK" sent with a content type containing
    // "zip" takes this colour and not the one below.
    if (any({"ZIP", "RAR", "7Z", "TAR", "GZ"}) || contentType.contains(QLatin1String("zip")))
        return QColor(0xD9A62E);
    if (any({"EXE", "MSI", "APK", "JAR"}))
        return QColor(0x7D8590);
    if (contentType.startsWith(QLatin1String("audio/")))
        return QColor(0x9B59B6);
    if (contentType.startsWith(QLatin1String("video/")))
        return QColor(0xD64F8A);
    if (contentType.startsWith(QLatin1String("image/")))
        return QColor(0x16A6A6);
    return accent;
}

QString detailsLine(const Attachment &attachment)
{
    QString line = formatBytes(attachment.size);
    if (attachment.isVideo() && attachment.durationMs)
        line += kJoin + formatDuration(*attachment.durationMs);
    return line;
}

QString progressLine(const Attachment &attachment, double progress)
{
    const auto done = static_cast<qint64>(std::llround(double(attachment.size) * progress));
    return formatBytes(done) + QStringLiteral(" из ") + formatBytes(attachment.size);
}

QString viewerInfo(const Attachment &attachment)
{
    QStringList parts;
    if (!attachment.filename.isEmpty())
        parts << attachment.filename;
    if (attachment.width && attachment.height)
        parts << QString::number(*attachment.width) + u'×' + QString::number(*attachment.height);
    parts << formatBytes(attachment.size);
    return parts.join(kJoin);
}

QString viewerPosition(int index, int count)
{
    if (count <= 1)
        return {};
    return QString::number(index + 1) + QStringLiteral(" из ") + QString::number(count);
}

bool progressWorthStoring(double last, double next)
{
    // The tolerance keeps steps like 0.02 → 0.03 from failing on rounding.
    constexpr double kStep = 0.01 - 1e-9;
    // `last` has to be the last stored fraction, not the last received one, or a run of tiny steps
    // would never add up to a whole one. Going from 0.995 to 1 passes although the step is only
    // 0.005; a second 1 does not.
    return next - last >= kStep || (next >= 1 && last < 1);
}

QString suggestedSaveName(const QString &senderFileName)
{
    const qsizetype slash =
        std::max(senderFileName.lastIndexOf(u'/'), senderFileName.lastIndexOf(u'\\'));
    // Without a separator `slash` is -1 and the whole name is kept. Characters are dropped before
    // trimming because that can expose a dot: "?.profile" becomes ".profile", then "profile". A
    // name such as ".." ends up empty and falls back to "file".
    QString name = trimDotsAndSpaces(dropForbidden(senderFileName.mid(slash + 1)));
    if (name.isEmpty())
        return QStringLiteral("file");
    // "../con.txt" arrives here as "con.txt" and becomes "_con.txt". The cut comes last so that
    // the added underscore counts towards the limit.
    if (isDeviceName(name))
        name.prepend(u'_');
    return cutToLength(name);
}

} // namespace orvell::attachments
