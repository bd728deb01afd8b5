#pragma once

// Win32 only, and free of Windows headers so that Qt code can include it.

#include <cstddef>
#include <span>
#include <string>

namespace orvell::platform::win {

// An HWND.
using WindowHandle = void *;

// The overlay icon on the window's taskbar button, picked from an .ico file's bytes at the small
// icon size, with a description for screen readers. Throws std::runtime_error on failure.
void setTaskbarOverlay(WindowHandle window, std::span<const std::byte> icoFile,
                       const std::wstring &description);
// Throws std::runtime_error on failure.
void clearTaskbarOverlay(WindowHandle window);

// Flashes the taskbar button and the caption three times at the system's rate, then keeps the
// button lit until the window comes to the front.
void flashTaskbar(WindowHandle window);

} // namespace orvell::platform::win
