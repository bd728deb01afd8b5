#pragma once

namespace orvell {

// The desktop services the store uses: tray, notifications, sounds, taskbar. Each operating
// system has its own implementation; tests use a fake.
class Desktop {
public:
    virtual ~Desktop() = default;
    // The taskbar badge: unread mentions, 0 clears it.
    virtual void setBadge(int count) = 0;
};

// For start-up before the real services exist, and for tools that have no desktop.
class NullDesktop final : public Desktop {
public:
    void setBadge(int) override {}
};

} // namespace orvell
