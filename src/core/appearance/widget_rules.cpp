/*
 * Holds the arithmetic and the choices behind the shared components as pure functions: each result
 * depends on the arguments alone, with no state and no order of calls. The curves take a phase,
 * normally running from 0 to 1, and do not clamp it, so keeping it in range is up to the caller.
 */
#include "appearance/widget_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvell {

int motionDuration(int ms, bool reduced)
{
    return reduced ? 0 : ms;
}

// Starts fast and settles slowly: t = 0.5 already gives 1 - 0.125 = 0.875.
double easeOutCubic(double t)
{
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

QString badgeText(int count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

std::chrono::milliseconds toastDuration(QStringView message)
{
    // A 20-unit message stays 2500 + 800 = 3300 ms. A character outside the basic plane, such as
    // most emoji, counts as two units.
    return std::chrono::milliseconds(2500 + 40 * message.size());
}

HoverFill hoverFill(bool hovered, bool hasHoverDecoration, bool hasDecoration, bool hasFixedColor)
{
    if (hovered && hasHoverDecoration)
        return HoverFill::hoverDecoration;
    if (hasDecoration)
        return HoverFill::decoration;
    if (hasFixedColor)
        return HoverFill::fixedColor;
    // The plain hover colour is the last resort: a hovered box with a decoration or a fixed colour
    // but no hover decoration looks the same as when not hovered.
    return hovered ? HoverFill::hoverColor : HoverFill::none;
}

double hoverScale(bool pressed, bool hovered, bool tappable)
{
    // Pressed is tested first, so it wins over hover and applies even without a tap action.
    if (pressed)
        return 0.985;
    if (hovered && tappable)
        return 1.02;
    return 1.0;
}

QMarginsF hoverPadding(const QMarginsF &box, const QMarginsF &decoration)
{
    if (decoration.isNull())
        return box;
    // Padding 8 with a decoration margin of 1 leaves 7; 2 with 3 would be -1 and becomes 0.
    return {std::max(0.0, box.left() - decoration.left()),
            std::max(0.0, box.top() - decoration.top()),
            std::max(0.0, box.right() - decoration.right()),
            std::max(0.0, box.bottom() - decoration.bottom())};
}

double popScale(double t)
{
    // The sine brings the scale back to 1 at both ends. The falling factor moves the peak a little
    // before the middle; at t = 0.5 the scale is 1 + 0.22 * 0.8 = 1.176.
    return 1.0 + 0.22 * std::sin(std::numbers::pi * t) * (1.0 - 0.4 * t);
}

double pulseRingScale(double t)
{
    return 0.7 + 1.2 * t;
}

double pulseRingOpacity(double t)
{
    return 1.0 - t;
}

QPointF shimmerSpan(double width, double t)
{
    // x is the start and y the end of a band one width long. For width 100 it runs from (-100, 0)
    // through (50, 150) to (200, 300), so it lies outside the child at both ends and a repeat
    // shows no jump.
    return {-width + 3 * width * t, 3 * width * t};
}

QColor shimmerHighlight(const QColor &base, bool light)
{
    const QColor toward = light ? QColor(Qt::white) : QColor::fromRgba(0xFF55575E);
    const auto mix = [](double a, double b) { return a + (b - a) * 0.6; };
    // Alpha is blended as well, and both targets are opaque, so a base with alpha 0.5 gives 0.8.
    return QColor::fromRgbF(static_cast<float>(mix(base.redF(), toward.redF())),
                            static_cast<float>(mix(base.greenF(), toward.greenF())),
                            static_cast<float>(mix(base.blueF(), toward.blueF())),
                            static_cast<float>(mix(base.alphaF(), toward.alphaF())));
}

double appearScale(double startScale, double v)
{
    return startScale + (1.0 - startScale) * v;
}

} // namespace orvell
