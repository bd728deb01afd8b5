#include "global_keys_platform.h"

#if defined(Q_OS_WIN)
#include "windows/user32_global_keys.h"
#include "windows/global_keys_win.h"
#elif defined(ORVELL_HAVE_X11)
#include "linux/global_keys_x11.h"

#include <QGuiApplication>
#endif

namespace orvell::platform {

std::unique_ptr<GlobalKeys> makeGlobalKeys()
{
#if defined(Q_OS_WIN)
    win::User32KeyFunctions loaded = win::loadUser32KeyFunctions();
    return std::make_unique<User32GlobalKeys>(User32KeyFunctions{
        std::move(loaded.getAsyncKeyState),
        std::move(loaded.mapVirtualKey),
        std::move(loaded.getKeyNameText),
    });
#elif defined(ORVELL_HAVE_X11)
    // Under a Wayland compositor the X server (XWayland) sees keys only while one of its own
    // windows has the focus, which is not what push-to-talk needs; offscreen there is no user.
    if (qGuiApp && QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<NoGlobalKeys>();
    return std::make_unique<X11GlobalKeys>();
#else
    return std::make_unique<NoGlobalKeys>();
#endif
}

} // namespace orvell::platform
