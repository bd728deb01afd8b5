/*
 * Tells which keys and mouse buttons are down by asking the X server for the current state, not by
 * collecting key events. A virtual-key code becomes X key symbols in keySymbols(), then keycodes
 * through the mapping cached in Connection, then bits of the server's key bitmap; mouse codes
 * become pointer button numbers instead. The mapping is refreshed before it is used, as it starts
 * empty and a layout change makes it stale. If the display cannot be opened, supported() is false
 * and the queries return empty results.
 */
#include "linux/global_keys_x11.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <bitset>
#include <initializer_list>
#include <unordered_map>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) clash with names in Qt's headers.
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace orvell::platform {

namespace {

// The key symbols of a virtual-key code, padded with NoSymbol. The first one found on the
// keyboard names the key.
using Symbols = std::array<KeySym, 3>;

Symbols keySymbols(int code)
{
    // X numbers digits, letters and function keys in a row, so an offset is enough: '7' is 55, and
    // 55 - 48 gives XK_0 + 7. Array slots left out are zero, which is NoSymbol.
    if (code >= '0' && code <= '9')
        return {XK_0 + KeySym(code - '0')};
    // The small letter is what a key carries unshifted, so 'C' looks for XK_c; symbolName() turns
    // it back into a capital.
    if (code >= 'A' && code <= 'Z')
        return {XK_a + KeySym(code - 'A')};
    // F1 to F24: code 123 gives XK_F1 + 11, which is XK_F12.
    if (code >= 112 && code <= 135)
        return {XK_F1 + KeySym(code - 112)};
    if (code >= 96 && code <= 105) {
        // The keypad digits, and what the same keys send while Num Lock is off.
        static constexpr std::array<KeySym, 10> navigation = {
            XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Next, XK_KP_Left,
            XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,   XK_KP_Prior};
        // Code 103 gives XK_KP_7 and XK_KP_Home, the two symbols of one physical key.
        return {XK_KP_0 + KeySym(code - 96), navigation[size_t(code - 96)]};
    }
    switch (code) {
    case 8:
        return {XK_BackSpace};
    case 9:
        return {XK_Tab};
    case 12:
        return {XK_Clear, XK_KP_Begin};
    case 13:
        // The main and the keypad Enter share this code, so either one reports it as down.
        return {XK_Return, XK_KP_Enter};
    case 16:
        // The codes without a side cover both keys; 160 to 165 name one side each. Holding left
        // Shift therefore reports both 16 and 160.
        return {XK_Shift_L, XK_Shift_R};
    case 17:
        return {XK_Control_L, XK_Control_R};
    case 18:
        return {XK_Alt_L, XK_Alt_R, XK_ISO_Level3_Shift};
    case 19:
        return {XK_Pause};
    case 20:
        return {XK_Caps_Lock};
    case 27:
        return {XK_Escape};
    case 32:
        return {XK_space};
    case 33:
        return {XK_Prior};
    case 34:
        return {XK_Next};
    case 35:
        return {XK_End};
    case 36:
        return {XK_Home};
    case 37:
        return {XK_Left};
    case 38:
        return {XK_Up};
    case 39:
        return {XK_Right};
    case 40:
        return {XK_Down};
    case 41:
        return {XK_Select};
    case 43:
        return {XK_Execute};
    case 44:
        return {XK_Print};
    case 45:
        return {XK_Insert};
    case 46:
        return {XK_Delete};
    case 47:
        return {XK_Help};
    case 91:
        return {XK_Super_L};
    case 92:
        return {XK_Super_R};
    case 93:
        return {XK_Menu};
    case 95:
        return {XF86XK_Sleep};
    case 106:
        return {XK_KP_Multiply};
    case 107:
        return {XK_KP_Add};
    case 108:
        return {XK_KP_Separator};
    case 109:
        return {XK_KP_Subtract};
    case 110:
        // As with the keypad digits, the second symbol is the same key with Num Lock off.
        return {XK_KP_Decimal, XK_KP_Delete};
    case 111:
        return {XK_KP_Divide};
    case 144:
        return {XK_Num_Lock};
    case 145:
        return {XK_Scroll_Lock};
    case 160:
        return {XK_Shift_L};
    case 161:
        return {XK_Shift_R};
    case 162:
        return {XK_Control_L};
    case 163:
        return {XK_Control_R};
    case 164:
        return {XK_Alt_L};
    case 165:
        // Right Alt is the third-level shift (AltGr) in many layouts.
        return {XK_Alt_R, XK_ISO_Level3_Shift};
    case 166:
        return {XF86XK_Back};
    case 167:
        return {XF86XK_Forward};
    case 168:
        return {XF86XK_Refresh};
    case 169:
        return {XF86XK_Stop};
    case 170:
        return {XF86XK_Search};
    case 171:
        return {XF86XK_Favorites};
    case 172:
        return {XF86XK_HomePage};
    case 173:
        return {XF86XK_AudioMute};
    case 174:
        return {XF86XK_AudioLowerVolume};
    case 175:
        return {XF86XK_AudioRaiseVolume};
    case 176:
        return {XF86XK_AudioNext};
    case 177:
        return {XF86XK_AudioPrev};
    case 178:
        return {XF86XK_AudioStop};
    case 179:
        return {XF86XK_AudioPlay};
    case 180:
        return {XF86XK_Mail};
    case 181:
        return {XF86XK_AudioMedia};
    case 182:
        return {XF86XK_MyComputer};
    case 183:
        return {XF86XK_Calculator};
    case 186:
        return {XK_semicolon};
    case 187:
        return {XK_equal};
    case 188:
        return {XK_comma};
    case 189:
        return {XK_minus};
    case 190:
        return {XK_period};
    case 191:
        return {XK_slash};
    case 192:
        return {XK_grave};
    case 219:
        return {XK_bracketleft};
    case 220:
        return {XK_backslash};
    case 221:
        return {XK_bracketright};
    case 222:
        return {XK_apostrophe};
    case 226:
        // The extra key of ISO keyboards, between left Shift and Z.
        return {XK_less};
    }
    // A code without a case gets NoSymbol throughout, so it is never down and has no name.
    return {};
}

// The X pointer button of a mouse code (left, right, middle, back, forward); 0 for keys.
unsigned pointerButton(int code)
{
    switch (code) {
    case 1:
        return 1;
    case 2:
        // X counts the middle button as 2 and the right one as 3, so these two codes swap.
        return 3;
    case 4:
        return 2;
    case 5:
        // Buttons 4 to 7 stand for wheel scrolling in X, so the side buttons start at 8.
        return 8;
    case 6:
        return 9;
    }
    return 0;
}

QString symbolName(KeySym symbol)
{
    // Space lies just outside the printable range tested below, and its own character would be an
    // invisible name.
    if (symbol == XK_space)
        return QStringLiteral("Space");
    // Printable Latin-1 symbols are their own character, as on the key cap.
    if ((symbol > 0x20 && symbol < 0x7f) || (symbol > 0xa0 && symbol <= 0xff))
        return QString(QChar(char16_t(symbol))).toUpper();
    // X calls this key "Prior" and the next one "Next", which is not what key caps say.
    if (symbol == XK_Prior)
        return QStringLiteral("Page Up");
    if (symbol == XK_Next)
        return QStringLiteral("Page Down");
    // The string belongs to Xlib and must not be freed; a symbol without a name gives null.
    const char *text = XKeysymToString(symbol);
    if (!text)
        return {};
    // "Num_Lock" becomes "Num Lock".
    return QString::fromLatin1(text).replace(QLatin1Char('_'), QLatin1Char(' '));
}

using Buttons = std::bitset<32>;
using Keymap = std::array<char, 32>;

bool keyIsDown(const Keymap &keymap, KeyCode key)
{
    // One bit per keycode, eight to a byte: key 38 is bit 6 of byte 4. The final & 1 also drops
    // the sign bits that shifting a negative char brings in.
    return (keymap[key / 8] >> (key % 8)) & 1;
}

} // namespace

// Owns the display connection and the symbol tables read from it. Apart from the destructor, its
// methods expect an open display, which X11GlobalKeys checks through supported().
struct X11GlobalKeys::Connection {
    Display *display = nullptr;
    bool inputExtension = false;
    // Starts true so that the first query reads the mapping without waiting for an event.
    bool mappingStale = true;
    // The keys that carry a symbol: where it is the key's first symbol, and anywhere on it.
    std::unordered_map<KeySym, std::vector<KeyCode>> firstLevel;
    std::unordered_map<KeySym, std::vector<KeyCode>> anyLevel;

    explicit Connection(const char *displayName)
        : display(XOpenDisplay(displayName))
    {
        if (!display)
            return;
        int opcode = 0;
        int event = 0;
        int error = 0;
        // With XKB the server announces a new keyboard mapping only to clients that ask for it.
        int xkbMajor = XkbMajorVersion;
        int xkbMinor = XkbMinorVersion;
        if (XkbQueryExtension(display, &opcode, &event, &error, &xkbMajor, &xkbMinor)) {
            const unsigned changes = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
            XkbSelectEvents(display, XkbUseCoreKbd, changes, changes);
        }
        // The core pointer state knows only buttons 1 to 5; the extra buttons need XInput 2.
        if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
            // The version goes in as what this client speaks and comes back as what the server
            // offers; XInput 2 wants this exchange before its other requests.
            int major = 2;
            int minor = 0;
            inputExtension = XIQueryVersion(display, &major, &minor) == Success;
        }
    }
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
    // A copy would close the same display twice.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The only events this connection receives announce a new keyboard mapping (another layout,
    // xmodmap), so any event makes the mapping be read again.
    void refreshMapping()
    {
        // XNextEvent() blocks on an empty queue, so it is called only while events are pending.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
            mappingStale = true;
        }
        if (!mappingStale)
            return;
        firstLevel.clear();
        anyLevel.clear();
        int minKey = 0;
        int maxKey = 0;
        XDisplayKeycodes(display, &minKey, &maxKey);
        int perKey = 0;
        KeySym *mapping =
            XGetKeyboardMapping(display, KeyCode(minKey), maxKey - minKey + 1, &perKey);
        if (mapping) {
            for (int key = minKey; key <= maxKey; ++key) {
                for (int level = 0; level < perKey; ++level) {
                    // The symbols lie in one flat array, perKey for each key: with minKey 8 and
                    // perKey 7, level 1 of key 10 is at 2 * 7 + 1 = 15.
                    const KeySym symbol = mapping[(key - minKey) * perKey + level];
                    // Skips just this level, because a key may have an empty level before a filled
                    // one.
                    if (symbol == NoSymbol)
                        continue;
                    if (level == 0)
                        firstLevel[symbol].push_back(KeyCode(key));
                    auto &keys = anyLevel[symbol];
                    // A key often repeats a symbol, for instance in two layout groups; its keycode
                    // is listed once. The first-level table needs no such check, since a key has a
                    // single level 0.
                    if (std::find(keys.begin(), keys.end(), KeyCode(key)) == keys.end())
                        keys.push_back(KeyCode(key));
                }
            }
            XFree(mapping);
        }
        mappingStale = false;
    }

    // A symbol's keys where it is unshifted (so that "less" is the ISO key, not shifted comma);
    // failing that, wherever it is (keypad digits with Num Lock, a second layout group).
    const std::vector<KeyCode> *keysOf(KeySym symbol) const
    {
        // The result points into these tables, so it must not be kept past the next
        // refreshMapping(), which clears them.
        for (const auto *levels : {&firstLevel, &anyLevel}) {
            const auto found = levels->find(symbol);
            if (found != levels->end())
                return &found->second;
        }
        return nullptr;
    }

    bool anyDown(const Keymap &keymap, int code) const
    {
        for (KeySym symbol : keySymbols(code)) {
            // The symbols stand at the front of the array, so the first NoSymbol ends the list.
            if (symbol == NoSymbol)
                break;
            if (const auto *keys = keysOf(symbol)) {
                // A symbol can sit on several keys, and any one of them held is enough.
                for (KeyCode key : *keys) {
                    if (keyIsDown(keymap, key))
                        return true;
                }
            }
        }
        return false;
    }

    Keymap keymap() const
    {
        // 32 bytes of 8 bits cover the 256 possible keycodes.
        Keymap keys{};
        XQueryKeymap(display, keys.data());
        return keys;
    }

    Buttons buttons() const
    {
        Buttons down;
        // Without XInput 2 bits 8 and 9 stay clear, so the side buttons read as up.
        if (!inputExtension) {
            Window root = 0;
            Window child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned mask = 0;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x,
                          &y, &mask);
            const unsigned masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask,
                                      Button5Mask};
            // The bitset is indexed by X button number and bit 0 is unused, hence the - 1 for the
            // mask array.
            for (unsigned button = 1; button <= 5; ++button)
                down.set(button, (mask & masks[button - 1]) != 0);
            return down;
        }
        // Every master pointer (there is more than one with several seats); asked each time,
        // since asking a pointer that was removed would be an error.
        int count = 0;
        XIDeviceInfo *devices = XIQueryDevice(display, XIAllMasterDevices, &count);
        for (int i = 0; i < count; ++i) {
            if (devices[i].use != XIMasterPointer)
                continue;
            Window root = 0;
            Window child = 0;
            double rootX = 0, rootY = 0, x = 0, y = 0;
            // Zeroed so that a query that fills in nothing leaves the mask null and the pointer is
            // skipped.
            XIButtonState state{};
            XIModifierState modifiers{};
            XIGroupState group{};
            XIQueryPointer(display, devices[i].deviceid, DefaultRootWindow(display), &root, &child,
                           &rootX, &rootY, &x, &y, &state, &modifiers, &group);
            if (!state.mask)
                continue;
            // mask_len counts bytes: 2 bytes give 16 bits. The cap at 32 keeps set() from throwing
            // on a longer mask.
            const int bits = std::min(state.mask_len * 8, int(down.size()));
            for (int button = 0; button < bits; ++button) {
                // Bits are set and not cleared here, so a button held on any of the master
                // pointers counts.
                if (XIMaskIsSet(state.mask, button))
                    down.set(size_t(button));
            }
            // Xlib allocates a new mask for each pointer queried, so it is freed inside the loop.
            XFree(state.mask);
        }
        if (devices)
            XIFreeDeviceInfo(devices);
        return down;
    }
};

X11GlobalKeys::X11GlobalKeys(const char *displayName)
    : m_x(std::make_unique<Connection>(displayName))
{}

X11GlobalKeys::~X11GlobalKeys() = default;

bool X11GlobalKeys::supported() const
{
    return m_x->display != nullptr;
}

bool X11GlobalKeys::isDown(int code) const
{
    if (!supported())
        return false;
    m_x->refreshMapping();
    // A nonzero button number marks a mouse code; just the state that this code needs is then
    // fetched from the server.
    if (const unsigned button = pointerButton(code))
        return m_x->buttons().test(button);
    return m_x->anyDown(m_x->keymap(), code);
}

GlobalKeys::KeySet X11GlobalKeys::pressedKeys() const
{
    KeySet down;
    if (!supported())
        return down;
    m_x->refreshMapping();
    // One keyboard and one pointer snapshot serve the whole loop, which spares a server request
    // per code and judges the keys by the same moment.
    const Keymap keymap = m_x->keymap();
    const Buttons buttons = m_x->buttons();
    for (int code = 0; code < int(down.size()); ++code) {
        const unsigned button = pointerButton(code);
        down.set(size_t(code), button ? buttons.test(button) : m_x->anyDown(keymap, code));
    }
    return down;
}

QString X11GlobalKeys::systemName(int code) const
{
    if (!supported() || pointerButton(code))
        return {};
    m_x->refreshMapping();
    // The name comes from the first symbol present in the mapping, not from the key being held:
    // code 16 gives "Shift L" wherever a left Shift exists.
    for (KeySym symbol : keySymbols(code)) {
        if (symbol == NoSymbol)
            break;
        if (m_x->keysOf(symbol))
            return symbolName(symbol);
    }
    return {};
}

} // namespace orvell::platform
