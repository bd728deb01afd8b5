#pragma once

#include "keys/global_keys.h"

#include <memory>

namespace orvell::platform {

// Reads the keyboard and the pointer buttons from the X server on a connection of its own, so
// that it needs no window. Windows virtual-key codes are matched to X key symbols, and those to
// keys through the server's current keyboard mapping.
class X11GlobalKeys final : public GlobalKeys {
public:
    // displayName as for XOpenDisplay: null means the DISPLAY variable.
    explicit X11GlobalKeys(const char *displayName = nullptr);
    ~X11GlobalKeys() override;
    X11GlobalKeys(const X11GlobalKeys &) = delete;
    X11GlobalKeys &operator=(const X11GlobalKeys &) = delete;

    // False when no X server could be reached.
    bool supported() const override;
    bool isDown(int code) const override;

protected:
    KeySet pressedKeys() const override;
    QString systemName(int code) const override;

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
};

} // namespace orvell::platform
