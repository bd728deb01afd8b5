#pragma once

// The voice stage's rules: how tiles share the area, which receive quality each tile asks for,
// and what the session buttons, the quality bars and the status panel show.

#include "media_engine.h"
#include "records/channel.h"
#include "voice/voice_controller.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace orvell::stage {

inline constexpr double kGap = 8;
inline constexpr double kStripHeight = 120;
inline constexpr double kStripTileWidth = 190;

struct Grid {
    int columns = 0;
    int rows = 0;
    double tileWidth = 0;  // 16:9 of the height
    double tileHeight = 0; // never negative, even in an area too small for the gaps
};

// The column count whose tiles are largest (fewer columns on ties) for `count` tiles in a
// width x height area with 8 between tiles.
Grid gridFor(int count, double width, double height);

// Every tile's box in grid mode: rows centred, the block centred in the area.
QList<QRectF> gridBoxes(int count, double width, double height);

struct Focus {
    QRectF big;
    QList<QRectF> strip; // the other tiles, in list order, before scrolling
    double stripWidth = 0;
};

// The focused tile fills the area; with others, it leaves a 120-high strip at the bottom.
Focus focusBoxes(int others, double width, double height);

// The receive quality of a grid tile of this (logical) height on this pixel ratio.
media::VideoQuality gridQuality(double tileHeight, double devicePixelRatio);

QString qualityName(media::ConnectionQuality quality);
// The name back; anything else is unknown.
media::ConnectionQuality qualityFromName(const QString &name);

struct QualityGrade {
    int bars = 0;      // lit bars, of 4
    QString colorRole; // Theme palette name
    QString tooltip;
    bool operator==(const QualityGrade &) const = default;
};
QualityGrade qualityGrade(media::ConnectionQuality quality);

struct SessionFlags {
    bool muted = false;
    bool deafened = false;
    bool cameraOn = false;
    bool sharing = false;
    bool guildChannel = false;
};

struct ControlButton {
    QString id; // mic, sound, camera, screen, soundboard, leave
    QString icon;
    bool red = false;
    bool active = false;
    QString tooltip;
    bool operator==(const ControlButton &) const = default;
};

// The stage's round buttons, in order; the soundboard only for a guild channel.
QList<ControlButton> controlButtons(const SessionFlags &flags);

struct StatusLine {
    QString text;
    QString colorRole;
    bool operator==(const StatusLine &) const = default;
};
StatusLine statusLine(VoicePhase phase);

// "Звонок: <title>" for a conversation, "<channel> / <guild>" for a guild channel.
QString placeText(const Channel &channel, qint64 ownUserId, const std::optional<QString> &guild);

// The stage header's title: the conversation's title or the channel's name.
QString headerTitle(const Channel &channel, qint64 ownUserId);

// A tile's label; "…" for a user the store does not know.
QString tileLabel(bool screen, const std::optional<QString> &displayName);

// Whether a voice member's row offers the volume menu: only for someone else, and only while
// the user's own session is in that member's channel (0: no session).
bool offersVolumeMenu(qint64 memberId, qint64 memberChannelId, qint64 ownUserId,
                      qint64 sessionChannelId);

} // namespace orvell::stage

namespace orvell {

// The rules QML asks for by name.
class StageRules : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // { bars, colorRole, tooltip } of a quality name.
    Q_INVOKABLE QVariantMap qualityGrade(const QString &quality) const;
    Q_INVOKABLE bool offersVolumeMenu(qint64 memberId, qint64 memberChannelId, qint64 ownUserId,
                                      qint64 sessionChannelId) const
    {
        return stage::offersVolumeMenu(memberId, memberChannelId, ownUserId, sessionChannelId);
    }
};

} // namespace orvell
