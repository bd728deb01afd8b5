#pragma once

#include "appearance/palette.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orvell {

// What the theme file provides: the two colour maps, the font, the corner radii and the layout
// of the panes. Every field has a default, so a missing or broken file changes nothing.
struct ThemeSettings {
    ColorMap dark;
    ColorMap light;
    QString fontFamily = QStringLiteral("Segoe UI");
    double fontScale = 1.0;
    double buttonRadius = 12;
    double inputRadius = 12;
    double dialogRadius = 16;
    double menuRadius = 12;
    double chipRadius = 10;
    double tooltipRadius = 10;
    QStringList layoutOrder = defaultLayoutOrder();
    double sidebarWidth = 240;
    double membersWidth = 240;
    bool userPanelTop = false;

    static constexpr double kMinFontScale = 0.7;
    static constexpr double kMaxFontScale = 1.6;
    static constexpr double kMinPaneWidth = 180;
    static constexpr double kMaxPaneWidth = 400;

    static QStringList defaultLayoutOrder();

    // The member list is drawn left of the chat.
    bool membersLeft() const;
    // Dark: the dark map. Light: the dark map overlaid with the light one.
    ColorMap colors(bool light) const;

    // Reads a theme file's text into these settings, section by section. A section of the wrong
    // kind stops the reading there: what was read before stays, the rest keeps its value.
    // Returns an empty text on success, otherwise what went wrong.
    QString parse(const QByteArray &text);
};

// The look of small upper-case section labels.
struct LabelStyle {
    QColor color;
    int pixelSize = 12;
    int weight = 700;
    double letterSpacing = 0.4;
};

LabelStyle labelStyle(const Palette &palette);

} // namespace orvell
