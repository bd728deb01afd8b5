#pragma once

#include "keys/global_keys.h"

#include <cstdint>
#include <functional>

namespace orvell {

// The key functions of the Windows user32 library in plain types, so that the rules built on
// them can be checked on any system. An empty function could not be loaded.
struct User32KeyFunctions {
    // GetAsyncKeyState: virtual-key code -> 16-bit state, high bit set while down.
    std::function<std::int16_t(int virtualKey)> getAsyncKeyState;
    // MapVirtualKeyW: code, map type -> scan code.
    std::function<std::uint32_t(std::uint32_t code, std::uint32_t mapType)> mapVirtualKey;
    // GetKeyNameTextW: key parameter, UTF-16 buffer, buffer length -> characters written.
    std::function<int(std::int32_t keyParameter, char16_t *buffer, int length)> getKeyNameText;
};

// The Windows backend over user32's functions.
class User32GlobalKeys final : public GlobalKeys {
public:
    explicit User32GlobalKeys(User32KeyFunctions functions);

    bool supported() const override;
    bool isDown(int code) const override;

    // Keys whose scan code comes with the extended-key prefix: without the flag the system names
    // the arrows and the navigation block after the numeric keypad, and right-hand keys after
    // the left-hand ones.
    static bool isExtendedKey(int code);

protected:
    QString systemName(int code) const override;

private:
    User32KeyFunctions m_functions;
};

} // namespace orvell
