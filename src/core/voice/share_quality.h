#pragma once

#include "media_engine.h"

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace orvell {

// A screen-share preset: what the picker offers and what the sender is pinned to.
struct ShareQuality {
    QString name;
    QString title;
    QString detail;
    int height = 1080;
    int fps = 30;
    int bitrateKbps = 6000;
    media::Degradation degradation = media::Degradation::balanced;
    bool needsFastDisplay = false;

    bool operator==(const ShareQuality &) const = default;

    // Every preset, in the picker's order.
    static const QList<ShareQuality> &all();
    // The presets this machine can send: the 120 fps one only with a fast display.
    static QList<ShareQuality> available(bool supports120Fps);
    // The available preset of that name, else the everyday one.
    static ShareQuality byName(const std::optional<QString> &name, bool supports120Fps);
};

struct DisplayInfo {
    QSize size; // physical pixels
    double refreshRate = 60;
};

// The displays of the running GUI; none without one.
QList<DisplayInfo> systemDisplays();
// Whether a display refreshes at 119 Hz or more (monitors sold as 120 Hz often report 119.9).
bool supports120Fps(const QList<DisplayInfo> &displays);
// The tallest display's size, never below 1920x1080; the earlier display wins a tie.
QSize largestDisplay(const QList<DisplayInfo> &displays);

// How a share of a source of this pixel size is sent with this preset.
struct SharePlan {
    QSize capture;
    media::VideoCapture track;
    media::ScreenPublish publish;
    // For the full-quality encoding; set only when the capture is taller than the preset.
    std::optional<double> scaleDown;
};
SharePlan sharePlan(QSize capture, const ShareQuality &preset, const QString &codec);

// The sender's full-quality encoding pinned to the preset; false when there is none to pin.
bool pinFullQuality(QList<media::SenderEncoding> &encodings, const SharePlan &plan,
                    const ShareQuality &preset);

} // namespace orvell
