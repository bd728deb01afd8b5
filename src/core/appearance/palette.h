#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace orvell {

// Colour name to colour, as a theme file gives it.
using ColorMap = QHash<QString, QColor>;

struct PaletteEntry {
    const char *name;
    QRgb dark; // ARGB, the built-in default
};

inline constexpr std::size_t kPaletteSize = 30;

// Every palette colour, in the order in which a theme is applied.
const std::array<PaletteEntry, kPaletteSize> &paletteTable();
// The index of `name` in paletteTable(), or -1.
int paletteIndex(QStringView name);

// "#RRGGBB" or "#RRGGBBAA" (the "#" optional, surrounding blanks ignored). Unlike QColor's own
// parser, the alpha pair comes last.
std::optional<QColor> parseHexColor(QStringView text);

// The current colours every screen draws with, plus whether the light theme is active.
class Palette {
public:
    Palette();

    bool isLight() const { return m_light; }
    QColor color(std::size_t index) const { return m_colors.at(index); }
    // An unknown name gives an invalid colour.
    QColor color(QStringView name) const;

    // Takes the colours `colors` holds; names it does not hold keep their current value.
    void apply(const ColorMap &colors, bool light);

private:
    std::array<QColor, kPaletteSize> m_colors;
    bool m_light = false;
};

} // namespace orvell
