/*
 * Holds the built-in dark colours and the palette laid over them. The table fixes both the names
 * and the positions: Palette keeps its colours in an array with the same order, so an index found
 * by name fits both. A theme's colours arrive as a name map and replace just the entries they
 * name.
 */
#include "appearance/palette.h"

namespace orvell {

const std::array<PaletteEntry, kPaletteSize> &paletteTable()
{
    // Theme's getters use these positions as literal numbers, from rail at 0 to stageButton at 29,
    // so moving an entry means changing them too. Values are ARGB: 0x186366F1 is the accent colour
    // at alpha 0x18, about 9%.
    static const std::array<PaletteEntry, kPaletteSize> table{{
        {"rail", 0xFF080B12},           {"sidebar", 0xFF0D1117},
        {"chat", 0xFF0B0F19},           {"panel", 0xFF121923},
        {"input", 0xFF151C28},          {"hover", 0xFF1B2533},
        {"selected", 0xFF222A46},       {"divider", 0xFF252D3A},
        {"text", 0xFFD3DAE6},           {"textStrong", 0xFFF3F6FC},
        {"muted", 0xFF99A4B4},          {"faint", 0xFF697586},
        {"accent", 0xFF6366F1},         {"accentHover", 0xFF7779FF},
        {"green", 0xFF35D39A},          {"red", 0xFFF23F43},
        {"yellow", 0xFFF0B232},         {"tooltip", 0xFF10151E},
        {"link", 0xFF9AA8FF},           {"iconAccent", 0xFF9B9DFF},
        {"messageHover", 0xFF111923},   {"mentionBg", 0x186366F1},
        {"mentionBgHover", 0x286366F1}, {"mentionText", 0xFFC6C9FF},
        {"mentionTextMe", 0xFFF3F6FC},  {"mentionChip", 0x406366F1},
        {"mentionChipMe", 0x666366F1},  {"reactionMine", 0x336366F1},
        {"spoiler", 0xFF070A11},        {"stageButton", 0xFF151C28},
    }};
    return table;
}

// The match is exact and case-sensitive.
int paletteIndex(QStringView name)
{
    const auto &table = paletteTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (name == QLatin1String(table[i].name))
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<QColor> parseHexColor(QStringView text)
{
    QStringView digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    // The three-digit short form is refused too.
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    // Checked by hand: the number parser would also take a sign or a "0x" prefix.
    uint value = 0;
    for (const QChar c : digits) {
        int v = -1;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            v = u - u'0';
        else if (u >= u'a' && u <= u'f')
            v = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            v = u - u'A' + 10;
        if (v < 0)
            return std::nullopt;
        // Each digit adds four bits, so eight digits exactly fill the 32-bit value.
        value = (value << 4) | static_cast<uint>(v);
    }
    if (digits.size() == 6)
        return QColor::fromRgb(0xFF000000u | value);
    // Moves the last pair to the front, where QRgb keeps alpha: "#6366F118" is read as 0x6366F118
    // and becomes 0x186366F1.
    return QColor::fromRgba(((value & 0xFFu) << 24) | (value >> 8));
}

Palette::Palette()
{
    const auto &table = paletteTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        m_colors[i] = QColor::fromRgba(table[i].dark);
}

QColor Palette::color(QStringView name) const
{
    const int index = paletteIndex(name);
    return index < 0 ? QColor() : m_colors.at(static_cast<std::size_t>(index));
}

void Palette::apply(const ColorMap &colors, bool light)
{
    m_light = light;
    const auto &table = paletteTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The lookup runs from the table's names, so names in the map that the palette does not
        // know are ignored.
        const auto it = colors.constFind(QString::fromLatin1(table[i].name));
        if (it != colors.cend())
            m_colors[i] = *it;
    }
}

} // namespace orvell
