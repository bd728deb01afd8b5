#pragma once

// The attachment block's rules without a window: which attachments are media and their order,
// the size of a single preview, the album's rows and tiles, a file card's extension, colour and
// texts, the viewer's texts, the download progress throttle, and the name a save suggests.

#include "records/attachment.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace orvell::attachments {

inline constexpr double kMaxWidth = 400; // single previews, albums and file cards
inline constexpr double kMaxPreviewHeight = 360;
inline constexpr double kMinPreviewSide = 60;
inline constexpr double kAlbumGap = 3; // between rows and between the tiles of a row
inline constexpr int kMaxAlbumItems = 10;
inline constexpr qsizetype kMaxSaveNameLength = 200; // UTF-16 code units

// Shown inline: an image or an inline video.
bool isMedia(const Attachment &attachment);

// The block's order: the media in message order, then everything else in message order.
struct Split {
    QList<Attachment> media;
    QList<Attachment> others;
};
Split split(const QList<Attachment> &attachments);

// A lone picture or video: scaled down (never up) to fit the available width (at most 400) and
// 360 high, and never smaller than 60 on either side. Missing dimensions count as 400x300.
QSizeF singlePreviewSize(const Attachment &attachment, double available);

// How many items each row of an album of n holds, top to bottom. An album never has more than
// ten items: with more, the rows hold the first ten.
QList<int> albumRows(int n);

struct TileRect {
    int index = 0; // in the media list
    QRectF rect;   // in the album's coordinates

    bool operator==(const TileRect &) const = default;
};
// The album's width: the available width, at most 400.
double albumWidth(double available);
// One tile per shown item, row by row: each row is as wide as the album, its items in the
// proportions of their (clamped) aspect ratios, its height clamped.
QList<TileRect> albumLayout(const QList<Attachment> &media, double available);
// The album's height: down to the bottom of its last row.
double albumHeight(const QList<TileRect> &tiles);

// A file card's extension: what follows the last ".", upper case, at most 4 letters; empty
// when there is no ".", it comes first, or nothing follows it.
QString extensionOf(const QString &fileName);
// The card's icon colour by extension, then content type; `accent` when nothing matches.
QColor fileTypeColor(const QString &extension, const QString &contentType, const QColor &accent);

// The card's line under the name: the size, and a video's length.
QString detailsLine(const Attachment &attachment);
// The same line while a download runs: "1.5 МБ из 3.0 МБ".
QString progressLine(const Attachment &attachment, double progress);

// The viewer's top line: the name, the pixel size when known, the size in bytes.
QString viewerInfo(const Attachment &attachment);
// "2 из 5" for the item at `index` (from 0); empty for a single item.
QString viewerPosition(int index, int count);

// Whether a download's new fraction is worth showing: a step of at least 1 % since the last one
// shown, or the end (once).
bool progressWorthStoring(double last, double next);

// The name a save dialog suggests for a file someone else named: a bare file name that every
// system accepts and that cannot point anywhere but the chosen folder.
QString suggestedSaveName(const QString &senderFileName);

} // namespace orvell::attachments
