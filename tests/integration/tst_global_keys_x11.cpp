/*
 * Presses keys and mouse buttons through XTEST and checks which codes the backend reports as down,
 * which one it offers for binding and how it names them. Presses travel over m_display while the
 * backend reads through its own connection, so each press is synchronised with the server before
 * anything is read. The X server keeps keys down until they are released, so the class records
 * what it holds and lets go of it after each slot. Without a display or XTEST the tests are
 * skipped.
 */
#include "global_keys_platform.h"
#include "linux/global_keys_x11.h"

#include <QList>
#include <QTest>
#include <algorithm>
#include <vector>

// Last: Xlib's macros clash with names in Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace orvell;
using namespace orvell::platform;

using Codes = QList<int>;

// The X11 backend against the X server of the test run: keys and buttons pressed through XTEST
// on a connection of the test's own, read back through the backend's connection.
class TestGlobalKeysX11 : public QObject {
    Q_OBJECT

    Display *m_display = nullptr;
    // Key codes pressed and not yet released; releaseAll() works from this list and the one for
    // buttons.
    std::vector<KeyCode> m_heldKeys;
    std::vector<unsigned> m_heldButtons;

    // Gives 0 when no key of the current mapping carries the symbol; callers use that to skip.
    KeyCode keyOf(KeySym symbol) const { return XKeysymToKeycode(m_display, symbol); }

    // XSync returns once the server has handled the request. Without it the press could still sit
    // in this connection's buffer while the backend already reads the state through another.
    void pressKey(KeyCode key)
    {
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        m_heldKeys.push_back(key);
        XSync(m_display, False);
    }
    void pressButton(unsigned button)
    {
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        m_heldButtons.push_back(button);
        XSync(m_display, False);
    }
    void releaseAll()
    {
        for (KeyCode key : m_heldKeys)
            XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        for (unsigned button : m_heldButtons)
            XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        // Emptied so that cleanup() releases nothing twice after a slot has called this itself.
        m_heldKeys.clear();
        m_heldButtons.clear();
        XSync(m_display, False);
    }

    // Every code from 1 to 254 the backend reads as down, one request each.
    static Codes downCodes(const GlobalKeys &keys)
    {
        Codes down;
        // Counts upwards, so the result is sorted; expected lists such as {16, 160} rely on that.
        for (int code = 1; code <= 254; ++code) {
            if (keys.isDown(code))
                down << code;
        }
        return down;
    }

    // Lets the data tables use a plain int column: 192 becomes a code, -1 becomes no code.
    static std::optional<int> optionalCode(int code)
    {
        return code < 0 ? std::nullopt : std::optional<int>(code);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display");
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            QSKIP("the X display cannot be opened");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
            QSKIP("the X server has no XTEST extension");
    }

    // Runs after every data row, also when a check has failed and left the slot early, so a held
    // key cannot spoil the next row.
    void cleanup()
    {
        if (m_display)
            releaseAll();
    }

    void cleanupTestCase()
    {
        // Also reached when initTestCase skipped for want of a display, and XCloseDisplay must not
        // get a null pointer.
        if (m_display)
            XCloseDisplay(m_display);
    }

    void keysReadAsDown_data()
    {
        // Qt Test requires each value to have exactly the column's type, hence the casts to
        // qulonglong in the rows.
        QTest::addColumn<qulonglong>("symbol");
        QTest::addColumn<Codes>("down");
        QTest::addColumn<int>("first");
        QTest::newRow("key left of 1 (the default)") << qulonglong(XK_grave) << Codes{192} << 192;
        QTest::newRow("letter") << qulonglong(XK_a) << Codes{65} << 65;
        QTest::newRow("digit") << qulonglong(XK_1) << Codes{49} << 49;
        QTest::newRow("function key") << qulonglong(XK_F1) << Codes{112} << 112;
        QTest::newRow("arrow") << qulonglong(XK_Left) << Codes{37} << 37;
        QTest::newRow("page up") << qulonglong(XK_Prior) << Codes{33} << 33;
        QTest::newRow("keypad digit") << qulonglong(XK_KP_0) << Codes{96} << 96;
        QTest::newRow("keypad enter") << qulonglong(XK_KP_Enter) << Codes{13} << 13;
        // One press reads as two codes, 16 for either Shift and 160 for the left one. For binding
        // the common code wins.
        QTest::newRow("left Shift") << qulonglong(XK_Shift_L) << Codes{16, 160} << 16;
        QTest::newRow("right Shift") << qulonglong(XK_Shift_R) << Codes{16, 161} << 16;
        QTest::newRow("right Ctrl") << qulonglong(XK_Control_R) << Codes{17, 163} << 17;
        QTest::newRow("left Alt") << qulonglong(XK_Alt_L) << Codes{18, 164} << 18;
        // "less" is also shifted comma; only the key that has it unshifted counts.
        QTest::newRow("ISO extra key") << qulonglong(XK_less) << Codes{226} << 226;
        // The counterpart of the row above: this key must not read as 226 as well, even if Shift
        // turns its comma into "less".
        QTest::newRow("comma") << qulonglong(XK_comma) << Codes{188} << 188;
    }

    void keysReadAsDown()
    {
        QFETCH(qulonglong, symbol);
        QFETCH(Codes, down);
        QFETCH(int, first);
        const KeyCode key = keyOf(KeySym(symbol));
        if (!key)
            QSKIP("the keyboard mapping has no such key");
        X11GlobalKeys keys;
        QVERIFY(keys.supported());
        QCOMPARE(downCodes(keys), Codes{});
        QCOMPARE(keys.firstPressed(), std::nullopt);

        pressKey(key);
        QCOMPARE(downCodes(keys), down);
        QCOMPARE(keys.firstPressed(), optionalCode(first));

        releaseAll();
        QCOMPARE(downCodes(keys), Codes{});
        QCOMPARE(keys.firstPressed(), std::nullopt);
    }

    void mouseButtonsReadAsDown_data()
    {
        QTest::addColumn<unsigned>("button");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("first");
        // X numbers the middle button 2 and the right one 3, while the backend's codes are 4 and
        // 2. A first of -1 means that the button reads as down but is not offered for binding.
        QTest::newRow("left: down, never bound") << 1u << 1 << -1;
        QTest::newRow("right: down, never bound") << 3u << 2 << -1;
        QTest::newRow("middle") << 2u << 4 << 4;
        QTest::newRow("back") << 8u << 5 << 5;
        QTest::newRow("forward") << 9u << 6 << 6;
    }

    void mouseButtonsReadAsDown()
    {
        QFETCH(unsigned, button);
        QFETCH(int, code);
        QFETCH(int, first);
        X11GlobalKeys keys;
        pressButton(button);
        QCOMPARE(downCodes(keys), Codes{code});
        QCOMPARE(keys.firstPressed(), optionalCode(first));
        releaseAll();
        QVERIFY(!keys.isDown(code));
    }

    // A click while the binder waits leaves the key found.
    void clickDoesNotHideAKey()
    {
        X11GlobalKeys keys;
        pressButton(1);
        pressKey(keyOf(XK_grave));
        // Code 1 is down too and comes before 192, so a search that gave up at the first code down
        // would miss the key.
        QCOMPARE(keys.firstPressed(), std::optional<int>(192));
    }

    void names_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("key left of 1") << 192 << "`";
        QTest::newRow("letter") << 65 << "A";
        QTest::newRow("digit") << 49 << "1";
        QTest::newRow("space") << 32 << "Space";
        QTest::newRow("function key") << 112 << "F1";
        QTest::newRow("arrow") << 37 << "Left";
        QTest::newRow("page down") << 34 << "Page Down";
        QTest::newRow("keypad digit") << 96 << "KP 0";
        QTest::newRow("keypad add") << 107 << "KP Add";
        QTest::newRow("fixed: middle button") << 4 << "Колёсико мыши";
        QTest::newRow("fixed: left Shift") << 160 << "Левый Shift";
        QTest::newRow("left button") << 1 << "Клавиша 1";
        QTest::newRow("no symbol for the code") << 7 << "Клавиша 7";
        QTest::newRow("symbol not on the keyboard") << 135 << "Клавиша 135";
    }

    void names()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        // Function keys count up from 112 for F1, so 135 is F24. The numbered fallback name is
        // expected only if the keyboard lacks it.
        if (code == 135 && keyOf(XK_F24))
            QSKIP("this keyboard mapping has F24");
        QCOMPARE(X11GlobalKeys().name(code), name);
    }

    // A layout switch changes which key carries a symbol; the backend follows without a restart.
    void followsAKeyboardMappingChange()
    {
        if (keyOf(XK_F20))
            QSKIP("this keyboard mapping already has F20");
        int minKey = 0, maxKey = 0;
        XDisplayKeycodes(m_display, &minKey, &maxKey);
        int perKey = 0;
        KeySym *mapping =
            XGetKeyboardMapping(m_display, KeyCode(minKey), maxKey - minKey + 1, &perKey);
        QVERIFY(mapping);
        KeyCode unused = 0;
        for (int key = maxKey; key >= minKey && !unused; --key) {
            // The mapping is one flat array with perKey symbols for each key code, starting at
            // minKey. With minKey 8 and perKey 7, key 10 starts at index 14.
            const KeySym *symbols = mapping + (key - minKey) * perKey;
            if (std::all_of(symbols, symbols + perKey, [](KeySym s) { return s == NoSymbol; }))
                unused = KeyCode(key);
        }
        XFree(mapping);
        if (!unused)
            QSKIP("no unused key code to map");

        // Created before the mapping changes; a backend started afterwards would simply read the
        // new one and prove nothing.
        X11GlobalKeys keys;
        QCOMPARE(keys.name(131), QString("Клавиша 131"));

        KeySym f20 = XK_F20;
        XChangeKeyboardMapping(m_display, unused, 1, &f20, 1);
        XSync(m_display, False);
        // The mapping belongs to the X server, not to this connection's data, so it must be put
        // back even when a check below leaves the slot early.
        auto restore = qScopeGuard([&] {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(m_display, unused, 1, &none, 1);
            XSync(m_display, False);
        });
        pressKey(unused);
        // Code 131 is F20, 19 above F1's 112. The check is repeated because the backend may not
        // have taken in the change yet.
        QTRY_VERIFY(keys.isDown(131));
        QCOMPARE(keys.name(131), QString("F20"));
        QCOMPARE(keys.firstPressed(), std::optional<int>(131));
    }

    void unreachableServerIsUnsupported()
    {
        X11GlobalKeys keys(":9999");
        QVERIFY(!keys.supported());
        QVERIFY(!keys.isDown(192));
        QCOMPARE(keys.firstPressed(), std::nullopt);
        // Letter names come from the keyboard mapping, so without a server 65 gets the numbered
        // name instead of A, while the mouse button's fixed name remains.
        QCOMPARE(keys.name(65), QString("Клавиша 65"));
        QCOMPARE(keys.name(4), QString("Колёсико мыши"));
    }

    // Without an X11 window system (here the offscreen platform) keys are not global.
    void factoryOffX11IsUnsupported()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QSKIP("the application runs on X11");
        const auto keys = makeGlobalKeys();
        QVERIFY(!keys->supported());
        QCOMPARE(keys->firstPressed(), std::nullopt);
    }
};

// Unlike the guiless variant this creates a GUI application, which platformName() above depends
// on.
QTEST_MAIN(TestGlobalKeysX11)
#include "tst_global_keys_x11.moc"
