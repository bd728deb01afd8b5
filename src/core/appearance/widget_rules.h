#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <chrono>

namespace orvell {

// Rules and curves of the shared components; the views only draw what these give.

// A duration, or none under reduced motion.
int motionDuration(int ms, bool reduced);

double easeOutCubic(double t);

// The count, or "99+" from 100 on.
QString badgeText(int count);

// How long a toast stays: 2500 ms plus 40 ms per UTF-16 unit of the message.
std::chrono::milliseconds toastDuration(QStringView message);

// What a hover box is drawn with, the first that applies.
enum class HoverFill { hoverDecoration, decoration, fixedColor, hoverColor, none };
HoverFill hoverFill(bool hovered, bool hasHoverDecoration, bool hasDecoration, bool hasFixedColor);
// 0.985 pressed, 1.02 hovered with a tap action, otherwise 1.
double hoverScale(bool pressed, bool hovered, bool tappable);
// The box's padding, less the decoration's own per side (never below 0).
QMarginsF hoverPadding(const QMarginsF &box, const QMarginsF &decoration);

// Pop: 1 + 0.22 sin(pi t) (1 - 0.4 t) for t in 0..1.
double popScale(double t);

// The pulsing ring at phase t: its scale and opacity.
double pulseRingScale(double t);
double pulseRingOpacity(double t);

// The shimmer gradient's horizontal span for a child `width` wide at phase t.
QPointF shimmerSpan(double width, double t);
// The shimmer's light band: base blended 60 % toward white (light) or 0xFF55575E (dark).
QColor shimmerHighlight(const QColor &base, bool light);

// Appear at value v: translation factor (1 - v) and the scale s + (1 - s) v.
double appearScale(double startScale, double v);

} // namespace orvell
