/*
 * Sets, clears and flashes a window's taskbar mark through the shell's COM interface and
 * FlashWindowEx. Setting an overlay turns .ico bytes into an icon, then opens COM and a taskbar
 * object for that one call; clearing needs no icon. ComScope must be declared before TaskbarList,
 * so that the interface is released before COM is closed. A failed HRESULT becomes a
 * std::runtime_error naming the call and the code.
 */
#include "windows/taskbar_win.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <shobjidl.h>
#include <stdexcept>
#include <windows.h>

namespace orvell::platform::win {

namespace {

[[noreturn]] void fail(const char *what, HRESULT result)
{
    char text[96];
    // Text that does not fit is cut to 95 characters and still terminated.
    std::snprintf(text, sizeof text, "%s failed: HRESULT 0x%08lx", what,
                  static_cast<unsigned long>(result));
    throw std::runtime_error(text);
}

// COM for the calling thread, balanced on the way out. A thread that already has COM in
// another mode (Qt's GUI thread uses OLE's apartment) keeps it untouched.
class ComScope {
public:
    ComScope()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))
    {}
    ~ComScope()
    {
        // S_FALSE, for COM already started in this mode, also counts as success and needs its own
        // CoUninitialize. RPC_E_CHANGED_MODE is a failure and must not be balanced.
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    HRESULT m_result;
};

class TaskbarList {
public:
    TaskbarList()
    {
        HRESULT result = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_PPV_ARGS(&m_list));
        if (FAILED(result))
            fail("CoCreateInstance(TaskbarList)", result);
        result = m_list->HrInit();
        if (FAILED(result)) {
            // A destructor does not run when its constructor throws, so the interface is released
            // by hand.
            m_list->Release();
            fail("ITaskbarList3::HrInit", result);
        }
    }
    ~TaskbarList() { m_list->Release(); }
    TaskbarList(const TaskbarList &) = delete;
    TaskbarList &operator=(const TaskbarList &) = delete;

    ITaskbarList3 *operator->() const { return m_list; }

private:
    ITaskbarList3 *m_list = nullptr;
};

// Copies the bytes because the address may be unaligned. They are taken in machine order, which on
// Windows is little-endian, as in an .ico file.
std::uint16_t read16(const std::byte *at)
{
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::uint32_t read32(const std::byte *at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The .ico entry closest to the small icon size, as an icon handle the caller destroys.
HICON iconFromIco(std::span<const std::byte> ico)
{
    // The header holds a reserved word, the type (1 for icons) and the image count; one directory
    // entry per image follows.
    constexpr std::size_t kHeader = 6;
    constexpr std::size_t kEntry = 16;
    if (ico.size() < kHeader || read16(ico.data() + 2) != 1)
        throw std::runtime_error("not an .ico file");
    const std::size_t count = read16(ico.data() + 4);
    // Three images, for example, need at least 6 + 3 * 16 = 54 bytes.
    if (count == 0 || ico.size() < kHeader + count * kEntry)
        throw std::runtime_error("truncated .ico directory");

    const int wanted = GetSystemMetrics(SM_CXSMICON);
    std::size_t best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < count; ++i) {
        const auto width = std::to_integer<int>(ico[kHeader + i * kEntry]);
        // The width is stored in one byte, so 0 stands for 256.
        const int size = width == 0 ? 256 : width;
        const int distance = std::abs(size - wanted);
        // With 16 wanted and stored widths 32, 16 and 0, the distances are 16, 0 and 240, so the
        // second entry wins. On a tie the earlier entry stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    const std::byte *entry = ico.data() + kHeader + best * kEntry;
    const std::uint32_t length = read32(entry + 8);
    const std::uint32_t offset = read32(entry + 12);
    // The offset is tested first so that the subtraction cannot go below zero, while offset +
    // length could wrap in 32 bits. In a file of 1000 bytes, offset 900 allows a length of up to
    // 100.
    if (offset > ico.size() || length > ico.size() - offset || length == 0)
        throw std::runtime_error("an .ico entry lies outside the file");

    // The image bytes are a resource-format icon (a bitmap or a PNG) as the loader expects.
    auto *bits = reinterpret_cast<PBYTE>(const_cast<std::byte *>(ico.data() + offset));
    // Passing the wanted size makes the system scale an entry of another size.
    HICON icon =
        CreateIconFromResourceEx(bits, length, TRUE, 0x00030000, wanted, wanted, LR_DEFAULTCOLOR);
    if (!icon)
        fail("CreateIconFromResourceEx", HRESULT_FROM_WIN32(GetLastError()));
    return icon;
}

// Rejects only null; whether the handle names a live window is left to the calls that use it.
HWND handle(WindowHandle window)
{
    if (!window)
        throw std::runtime_error("no window");
    return static_cast<HWND>(window);
}

} // namespace

void setTaskbarOverlay(WindowHandle window, std::span<const std::byte> icoFile,
                       const std::wstring &description)
{
    // Checked before the icon exists, so a null window leaves nothing to destroy.
    const HWND hwnd = handle(window);
    HICON icon = iconFromIco(icoFile);
    try {
        ComScope com;
        TaskbarList list;
        const HRESULT result = list->SetOverlayIcon(hwnd, icon, description.c_str());
        if (FAILED(result))
            fail("ITaskbarList3::SetOverlayIcon", result);
    } catch (...) {
        // The icon is a bare handle with no owner object, so the failure path must destroy it too.
        DestroyIcon(icon);
        throw;
    }
    // The taskbar keeps its own copy.
    DestroyIcon(icon);
}

void clearTaskbarOverlay(WindowHandle window)
{
    const HWND hwnd = handle(window);
    ComScope com;
    TaskbarList list;
    // A null icon removes the current overlay.
    const HRESULT result = list->SetOverlayIcon(hwnd, nullptr, nullptr);
    if (FAILED(result))
        fail("ITaskbarList3::SetOverlayIcon", result);
}

// Throws only for a null window.
void flashTaskbar(WindowHandle window)
{
    FLASHWINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = handle(window);
    static_assert((FLASHW_ALL | FLASHW_TIMERNOFG) == 15);
    info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    info.uCount = 3;
    info.dwTimeout = 0;
    // The result is the previous flash state, not a success flag.
    FlashWindowEx(&info);
}

} // namespace orvell::platform::win
