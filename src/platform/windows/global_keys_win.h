#pragma once

// Win32 only, and free of Windows headers so that Qt code can include it.

#include <cstdint>
#include <functional>

namespace orvell::platform::win {

// user32's key functions in plain types; a function that could not be loaded is empty. The same
// shape as the core's User32KeyFunctions, which this unit cannot see.
struct User32KeyFunctions {
    std::function<std::int16_t(int virtualKey)> getAsyncKeyState;
    std::function<std::uint32_t(std::uint32_t code, std::uint32_t mapType)> mapVirtualKey;
    std::function<int(std::int32_t keyParameter, char16_t *buffer, int length)> getKeyNameText;
};

// Loads "user32.dll" at run time, once; it stays loaded for the life of the process.
User32KeyFunctions loadUser32KeyFunctions();

} // namespace orvell::platform::win
