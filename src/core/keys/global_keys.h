#pragma once

#include <QString>
#include <bitset>
#include <optional>

namespace orvell {

// The keys and mouse buttons of the whole system, not only of our windows, so that push-to-talk
// works while another application such as a game has the focus. Keys are Windows virtual-key
// codes on every system (that is what the preferences store); 4, 5 and 6 are the middle and the
// two extra mouse buttons.
class GlobalKeys {
public:
    virtual ~GlobalKeys() = default;

    // Whether keys can be read here at all. Without it isDown is always false and firstPressed
    // finds nothing.
    virtual bool supported() const = 0;
    virtual bool isDown(int code) const = 0;
    // The lowest code from 3 to 254 that is down, for binding a push-to-talk key; none when
    // nothing is. The left and right mouse buttons (1, 2) are never reported, so that clicking
    // does not bind them, nor are 21 and 25 (input method mode keys, which can read as held).
    std::optional<int> firstPressed() const;
    // The fixed names of the mouse buttons and modifiers, otherwise the system's name, otherwise
    // "Клавиша " and the code.
    QString name(int code) const;

protected:
    using KeySet = std::bitset<256>;

    // The keys that are down, for one scan by firstPressed. The default asks isDown for every
    // code the scan looks at; a backend that reads everything in one request overrides it.
    virtual KeySet pressedKeys() const;
    // The system's name of a key; empty when it has none.
    virtual QString systemName(int code) const = 0;
};

// Where keys cannot be read (no supported window system).
class NoGlobalKeys final : public GlobalKeys {
public:
    bool supported() const override { return false; }
    bool isDown(int) const override { return false; }

protected:
    QString systemName(int) const override { return {}; }
};

} // namespace orvell
