#include "windows/user32_global_keys.h"

#include <algorithm>
#include <array>

namespace orvell {

namespace {

constexpr std::uint32_t virtualKeyToScanCode = 0; // MAPVK_VK_TO_VSC
constexpr std::uint32_t extendedKeyFlag = 1u << 24;
constexpr int nameBufferLength = 64;

} // namespace

User32GlobalKeys::User32GlobalKeys(User32KeyFunctions functions)
    : m_functions(std::move(functions))
{}

bool User32GlobalKeys::supported() const
{
    return bool(m_functions.getAsyncKeyState);
}

bool User32GlobalKeys::isDown(int code) const
{
    if (!supported())
        return false;
    return (std::uint16_t(m_functions.getAsyncKeyState(code)) & 0x8000u) != 0;
}

bool User32GlobalKeys::isExtendedKey(int code)
{
    switch (code) {
    case 33: // Page Up
    case 34: // Page Down
    case 35: // End
    case 36: // Home
    case 37: // the arrows
    case 38:
    case 39:
    case 40:
    case 45: // Insert
    case 46: // Delete
    case 91: // the left and right system keys
    case 92:
    case 93:  // the menu key
    case 111: // keypad divide
    case 144: // Num Lock
    case 163: // right Ctrl
    case 165: // right Alt
        return true;
    }
    // The browser, volume, media and launch keys.
    return code >= 166 && code <= 183;
}

QString User32GlobalKeys::systemName(int code) const
{
    if (!m_functions.mapVirtualKey || !m_functions.getKeyNameText)
        return {};
    const std::uint32_t scanCode =
        m_functions.mapVirtualKey(std::uint32_t(code), virtualKeyToScanCode);
    std::uint32_t parameter = scanCode << 16;
    if (isExtendedKey(code))
        parameter |= extendedKeyFlag;
    std::array<char16_t, nameBufferLength> buffer{};
    const int written =
        m_functions.getKeyNameText(std::int32_t(parameter), buffer.data(), nameBufferLength);
    if (written <= 0)
        return {};
    return QString::fromUtf16(buffer.data(), std::min(written, nameBufferLength));
}

} // namespace orvell
