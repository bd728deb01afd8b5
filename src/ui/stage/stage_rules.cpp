/*
 * Turns tile counts, sizes and session state into tile boxes, receive qualities, button rows and
 * status texts; the functions keep nothing between calls. gridBoxes places tiles by the column
 * count gridFor picks, while focusBoxes computes the big tile and the strip from fixed strip
 * sizes. The QML wrapper at the end takes a quality name back to its enum value, grades it and
 * packs the grade into a map.
 */
#include "stage_rules.h"

#include <algorithm>
#include <cmath>

namespace orvell::stage {

// Tries every column count and keeps the one with the largest tile. Three tiles in 1000 x 600: one
// column gives a height of about 194.7 (limited by height), two give 279 (limited by width), three
// give 184.5, so the result is 2 columns by 2 rows with tiles of 496 x 279.
Grid gridFor(int count, double width, double height)
{
    Grid best;
    if (count <= 0)
        return best;
    // Starts below zero so that even a zero-area layout is accepted at one column; a positive
    // count therefore ends with at least one column, which gridBoxes divides by.
    double bestArea = -1;
    for (int c = 1; c <= count; ++c) {
        // Rounds up, so a partly filled last row counts: 5 tiles in 2 columns need 3 rows.
        const int r = (count + c - 1) / c;
        const double byWidth = (width - kGap * (c - 1)) / c * 9 / 16;
        const double byHeight = (height - kGap * (r - 1)) / r;
        // A tiny area leaves less than the gaps: the tiles shrink to nothing, never below.
        const double h = std::max(0.0, std::min(byWidth, byHeight));
        const double area = h * h * 16 / 9;
        if (area > bestArea) {
            bestArea = area;
            best = {c, r, h * 16 / 9, h};
        }
    }
    return best;
}

QList<QRectF> gridBoxes(int count, double width, double height)
{
    QList<QRectF> boxes;
    const Grid grid = gridFor(count, width, height);
    // Zero columns come back only for a count of zero or less; returning here also keeps the
    // divisions below valid.
    if (grid.columns == 0)
        return boxes;
    const double blockHeight = grid.rows * grid.tileHeight + kGap * std::max(0, grid.rows - 1);
    const double top = (height - blockHeight) / 2;
    for (int i = 0; i < count; ++i) {
        const int row = i / grid.columns;
        const int column = i % grid.columns;
        // The last row may hold fewer tiles and is centred by its own width. With 3 tiles of 496 x
        // 279 in 1000 x 600, the second row has one tile, starting at x = 252 instead of 0.
        const int inRow = std::min(grid.columns, count - row * grid.columns);
        const double rowWidth = inRow * grid.tileWidth + kGap * (inRow - 1);
        const double left = (width - rowWidth) / 2;
        boxes.append(QRectF(left + column * (grid.tileWidth + kGap),
                            top + row * (grid.tileHeight + kGap), grid.tileWidth, grid.tileHeight));
    }
    return boxes;
}

Focus focusBoxes(int others, double width, double height)
{
    Focus focus;
    width = std::max(0.0, width);
    height = std::max(0.0, height);
    if (others <= 0) {
        focus.big = QRectF(0, 0, width, height);
        return focus;
    }
    // At a height of 600 the big tile gets 472 and the strip starts at 480, 8 below it. At 128 or
    // less the big tile has no height left, and under 120 the strip tiles shrink to the area's
    // height.
    focus.big = QRectF(0, 0, width, std::max(0.0, height - kStripHeight - kGap));
    const double top = std::max(0.0, height - kStripHeight);
    for (int i = 0; i < others; ++i)
        focus.strip.append(QRectF(i * (kStripTileWidth + kGap), top, kStripTileWidth,
                                  std::min(kStripHeight, height)));
    // Gaps lie only between tiles: 3 others take 3 * 190 + 2 * 8 = 586. The width of the area
    // plays no part, so the strip can be wider than the area.
    focus.stripWidth = others * kStripTileWidth + kGap * (others - 1);
    return focus;
}

media::VideoQuality gridQuality(double tileHeight, double devicePixelRatio)
{
    // Limits apply to device pixels and are inclusive: a tile 279 high asks for medium at ratio 1,
    // but for high at ratio 2 (558).
    const double physical = devicePixelRatio * tileHeight;
    if (physical <= 240)
        return media::VideoQuality::low;
    if (physical <= 540)
        return media::VideoQuality::medium;
    return media::VideoQuality::high;
}

QString qualityName(media::ConnectionQuality quality)
{
    switch (quality) {
    case media::ConnectionQuality::excellent:
        return QStringLiteral("excellent");
    case media::ConnectionQuality::good:
        return QStringLiteral("good");
    case media::ConnectionQuality::poor:
        return QStringLiteral("poor");
    case media::ConnectionQuality::lost:
        return QStringLiteral("lost");
    case media::ConnectionQuality::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

media::ConnectionQuality qualityFromName(const QString &name)
{
    // Inverts qualityName by comparing its results, so the spelling lives in one place. A new
    // quality has to be added to this list too, or its name reads back as unknown. The match is
    // case-sensitive.
    for (const auto quality : {media::ConnectionQuality::excellent, media::ConnectionQuality::good,
                               media::ConnectionQuality::poor, media::ConnectionQuality::lost}) {
        if (qualityName(quality) == name)
            return quality;
    }
    return media::ConnectionQuality::unknown;
}

// Bars are not evenly spaced: good lights 3 and poor only 1. Lost and unknown both light none and
// differ by colour and tooltip.
QualityGrade qualityGrade(media::ConnectionQuality quality)
{
    switch (quality) {
    case media::ConnectionQuality::excellent:
        return {4, QStringLiteral("green"), QStringLiteral("Отличное соединение")};
    case media::ConnectionQuality::good:
        return {3, QStringLiteral("yellow"), QStringLiteral("Хорошее соединение")};
    case media::ConnectionQuality::poor:
        return {1, QStringLiteral("red"), QStringLiteral("Плохое соединение")};
    case media::ConnectionQuality::lost:
        return {0, QStringLiteral("red"), QStringLiteral("Соединение потеряно")};
    case media::ConnectionQuality::unknown:
        break;
    }
    return {0, QStringLiteral("faint"), QStringLiteral("Качество неизвестно")};
}

QList<ControlButton> controlButtons(const SessionFlags &f)
{
    QList<ControlButton> buttons;
    // Being deafened shows the microphone as off too, even when muted is false, so both the mic
    // and sound buttons turn red.
    const bool micOff = f.muted || f.deafened;
    buttons.append(
        {QStringLiteral("mic"), micOff ? QStringLiteral("mic_off") : QStringLiteral("mic"), micOff,
         false,
         micOff ? QStringLiteral("Включить микрофон") : QStringLiteral("Выключить микрофон")});
    buttons.append(
        {QStringLiteral("sound"),
         f.deafened ? QStringLiteral("headset_off") : QStringLiteral("headset"), f.deafened, false,
         f.deafened ? QStringLiteral("Включить звук") : QStringLiteral("Выключить звук")});
    buttons.append(
        {QStringLiteral("camera"),
         f.cameraOn ? QStringLiteral("stage_videocam") : QStringLiteral("stage_videocam_off"),
         false, f.cameraOn,
         f.cameraOn ? QStringLiteral("Выключить камеру") : QStringLiteral("Включить камеру")});
    buttons.append({QStringLiteral("screen"),
                    f.sharing ? QStringLiteral("stage_share_stop") : QStringLiteral("stage_share"),
                    false, f.sharing,
                    f.sharing ? QStringLiteral("Остановить демонстрацию")
                              : QStringLiteral("Демонстрация экрана")});
    // Goes in before the leave button, which therefore sits at index 5 in a guild channel and at 4
    // in a call.
    if (f.guildChannel)
        buttons.append({QStringLiteral("soundboard"), QStringLiteral("stage_soundboard"), false,
                        false, QStringLiteral("Звуковая панель")});
    buttons.append({QStringLiteral("leave"), QStringLiteral("call_end"), true, false,
                    QStringLiteral("Отключиться")});
    return buttons;
}

StatusLine statusLine(VoicePhase phase)
{
    switch (phase) {
    case VoicePhase::connected:
        return {QStringLiteral("Голос подключён"), QStringLiteral("green")};
    case VoicePhase::reconnecting:
        return {QStringLiteral("Переподключение…"), QStringLiteral("yellow")};
    // An idle phase reads the same as connecting.
    case VoicePhase::idle:
    case VoicePhase::connecting:
        break;
    }
    return {QStringLiteral("Подключение…"), QStringLiteral("yellow")};
}

QString placeText(const Channel &channel, qint64 ownUserId, const std::optional<QString> &guild)
{
    if (channel.isDM())
        return QStringLiteral("Звонок: ") + channel.dmTitle(ownUserId);
    return channel.name + QStringLiteral(" / ") + guild.value_or(QString());
}

QString headerTitle(const Channel &channel, qint64 ownUserId)
{
    return channel.isDM() ? channel.dmTitle(ownUserId) : channel.name;
}

QString tileLabel(bool screen, const std::optional<QString> &displayName)
{
    const QString name = displayName.value_or(QStringLiteral("…"));
    return screen ? QStringLiteral("Экран: ") + name : name;
}

bool offersVolumeMenu(qint64 memberId, qint64 memberChannelId, qint64 ownUserId,
                      qint64 sessionChannelId)
{
    // The zero check matters when the member's channel is 0 as well: without it, two absent
    // channels would compare equal and offer the menu.
    return memberId != ownUserId && sessionChannelId != 0 && sessionChannelId == memberChannelId;
}

} // namespace orvell::stage

namespace orvell {

QVariantMap StageRules::qualityGrade(const QString &quality) const
{
    // The stage:: prefix is needed, because inside this method the plain name finds the method
    // itself.
    const stage::QualityGrade grade = stage::qualityGrade(stage::qualityFromName(quality));
    return {{QStringLiteral("bars"), grade.bars},
            {QStringLiteral("colorRole"), grade.colorRole},
            {QStringLiteral("tooltip"), grade.tooltip}};
}

} // namespace orvell
