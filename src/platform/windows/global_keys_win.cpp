/*
 * Resolves three user32 functions at run time and wraps them in std::function objects that convert
 * between Windows types and plain ones. The lookup runs on the first call of
 * loadUser32KeyFunctions(); later calls return copies of the same set.
 */
#include "windows/global_keys_win.h"

#include <windows.h>

namespace orvell::platform::win {

namespace {

// The key name wrapper casts a char16_t buffer to LPWSTR, which needs units of equal size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "WCHAR is UTF-16");

template <typename Pointer>
Pointer find(HMODULE library, const char *name)
{
    if (!library)
        return nullptr;
    // Through void (*)(), which converts to any function pointer without a cast warning.
    return reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

User32KeyFunctions load()
{
    User32KeyFunctions functions;
    // Not paired with FreeLibrary: the wrappers keep raw addresses inside the library, which would
    // dangle after an unload.
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (auto getAsyncKeyState = find<decltype(&::GetAsyncKeyState)>(user32, "GetAsyncKeyState")) {
        functions.getAsyncKeyState = [getAsyncKeyState](int virtualKey) {
            // The sign matters: the top bit, set while the key is down, makes the value negative.
            return std::int16_t(getAsyncKeyState(virtualKey));
        };
    }
    if (auto mapVirtualKey = find<decltype(&::MapVirtualKeyW)>(user32, "MapVirtualKeyW")) {
        functions.mapVirtualKey = [mapVirtualKey](std::uint32_t code, std::uint32_t mapType) {
            return std::uint32_t(mapVirtualKey(UINT(code), UINT(mapType)));
        };
    }
    if (auto getKeyNameText = find<decltype(&::GetKeyNameTextW)>(user32, "GetKeyNameTextW")) {
        functions.getKeyNameText = [getKeyNameText](std::int32_t keyParameter, char16_t *buffer,
                                                    int length) {
            return getKeyNameText(LONG(keyParameter), reinterpret_cast<LPWSTR>(buffer), length);
        };
    }
    return functions;
}

} // namespace

User32KeyFunctions loadUser32KeyFunctions()
{
    static const User32KeyFunctions functions = load();
    return functions;
}

} // namespace orvell::platform::win
