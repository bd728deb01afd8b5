/*
 * Turns a screen-share preset and the size of the shared source into the settings a sender works
 * with. The preset table feeds available() and byName(), and the display helpers decide whether
 * the fast preset is offered and which size stands in for an unknown source. sharePlan() then
 * works out the track, two lower layers and a scale factor, and pinFullQuality() writes the
 * preset's limits into the encodings the sender reports.
 */
#include "voice/share_quality.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace orvell {

using media::Degradation;

const QList<ShareQuality> &ShareQuality::all()
{
    // byName() takes its fallback from this list by position, so the second entry has to stay the
    // everyday preset.
    static const QList<ShareQuality> presets{
        {QStringLiteral("text"), QStringLiteral("Текст и код"), QStringLiteral("1080p · 15 к/с"),
         1080, 15, 4000, Degradation::maintainResolution, false},
        {QStringLiteral("hd30"), QStringLiteral("Обычное"), QStringLiteral("1080p · 30 к/с"), 1080,
         30, 6000, Degradation::balanced, false},
        {QStringLiteral("hd60"), QStringLiteral("Плавное"), QStringLiteral("1080p · 60 к/с"), 1080,
         60, 9000, Degradation::maintainFramerate, false},
        {QStringLiteral("qhd60"), QStringLiteral("Максимум"), QStringLiteral("1440p · 60 к/с"),
         1440, 60, 14000, Degradation::maintainFramerate, false},
        {QStringLiteral("hd120"), QStringLiteral("Сверхплавное"), QStringLiteral("1080p · 120 к/с"),
         1080, 120, 30000, Degradation::maintainFramerate, true},
    };
    return presets;
}

QList<ShareQuality> ShareQuality::available(bool supports120Fps)
{
    QList<ShareQuality> presets;
    for (const ShareQuality &preset : all()) {
        if (supports120Fps || !preset.needsFastDisplay)
            presets.append(preset);
    }
    return presets;
}

ShareQuality ShareQuality::byName(const std::optional<QString> &name, bool supports120Fps)
{
    for (const ShareQuality &preset : available(supports120Fps)) {
        if (name && preset.name == *name)
            return preset;
    }
    // Also reached when the named preset exists but was filtered out: "hd120" without a fast
    // display gives "hd30".
    return all().at(1);
}

QList<DisplayInfo> systemDisplays()
{
    QList<DisplayInfo> displays;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return displays;
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Qt reports the size in logical pixels: 1536x864 at a ratio of 1.25 is a 1920x1080
        // screen.
        const QSizeF pixels = QSizeF(screen->size()) * screen->devicePixelRatio();
        displays.append(
            {QSize(qRound(pixels.width()), qRound(pixels.height())), screen->refreshRate()});
    }
    return displays;
}

bool supports120Fps(const QList<DisplayInfo> &displays)
{
    return std::any_of(displays.begin(), displays.end(),
                       [](const DisplayInfo &display) { return display.refreshRate >= 119; });
}

QSize largestDisplay(const QList<DisplayInfo> &displays)
{
    // Heights alone are compared, so a 3440x1080 display does not replace this starting size.
    QSize largest(1920, 1080);
    for (const DisplayInfo &display : displays) {
        if (display.size.height() > largest.height())
            largest = display.size;
    }
    return largest;
}

SharePlan sharePlan(QSize capture, const ShareQuality &preset, const QString &codec)
{
    SharePlan plan;
    plan.capture = capture;
    plan.track = {capture.width(),           capture.height(), preset.fps,
                  preset.bitrateKbps * 1000, std::nullopt,     false};
    plan.publish.codec = codec;
    plan.publish.simulcast = true;
    plan.publish.backupCodec.reset();
    plan.publish.degradation = preset.degradation;
    const auto layer = [&](int height, int kbps, int fps) {
        // Keeps the capture's shape: 2560x1440 at height 540 gives 2560 * 540 / 1440 = 960. A zero
        // height gives width 0 instead of a division by zero.
        const int width = capture.height() > 0 ? capture.width() * height / capture.height() : 0;
        return media::VideoLayer{width, height, std::min(fps, preset.fps), kbps * 1000};
    };
    plan.publish.layers = {layer(540, 700, 15), layer(720, 2000, 30)};
    const double ratio = double(capture.height()) / preset.height;
    // A 2160-line capture with a 1080 preset is scaled down by 2; a 720-line one gives 0.67 and
    // stays as it is, never enlarged.
    if (ratio > 1)
        plan.scaleDown = ratio;
    return plan;
}

bool pinFullQuality(QList<media::SenderEncoding> &encodings, const SharePlan &plan,
                    const ShareQuality &preset)
{
    for (media::SenderEncoding &encoding : encodings) {
        // An encoding already scaled down is one of the lower layers; the first one that is not is
        // the full-quality one.
        if (encoding.scaleResolutionDownBy && *encoding.scaleResolutionDownBy > 1)
            continue;
        encoding.maxFramerate = preset.fps;
        encoding.maxBitrate = preset.bitrateKbps * 1000;
        if (plan.scaleDown)
            encoding.scaleResolutionDownBy = plan.scaleDown;
        return true;
    }
    return false;
}

} // namespace orvell
