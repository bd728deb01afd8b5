/*
 * Runs the key rules over a fake of user32's function table, so no real keyboard is read. A test
 * fills in the held keys, scan codes and name texts, hands the table to User32GlobalKeys and
 * compares what it reports. The fake also records the arguments of the naming calls, so tests can
 * check what was asked as well as what came back. Any function in the table may be left empty,
 * which stands for a library or function that could not be loaded.
 */
#include "fake_global_keys.h"
#include "windows/user32_global_keys.h"

#include <QList>
#include <QTest>
#include <algorithm>

using namespace orvell;
using namespace orvell::test;

using Codes = QList<int>;

namespace {

// user32 as seen through its function table: keys held down, scan codes and name texts, and the
// calls made, so that a test sees what the rules asked the system.
struct FakeUser32 {
    QSet<int> down;
    // By virtual key code. A code that is not listed maps to 0, which is also what the system
    // returns when there is no translation.
    QHash<std::uint32_t, std::uint32_t> scanCodes;
    // Name texts by key parameter (scan code << 16, plus the extended-key flag).
    QHash<std::int32_t, QString> names;
    // These three lists are filled by the functions below as they are called. An empty list
    // therefore proves that the system was not asked.
    QList<std::uint32_t> mapTypes;
    QList<std::int32_t> nameRequests;
    QList<int> bufferLengths;

    // Chooses which functions stay empty in the table. The two naming functions are only ever left
    // out together.
    enum Missing { Nothing, Everything, NameFunctions, KeyState };

    // The functions capture this object, so it must stay alive and in place for as long as
    // anything uses the table. Tests may change the held keys or names afterwards, and the next
    // call sees it.
    User32KeyFunctions functions(Missing missing = Nothing)
    {
        User32KeyFunctions table;
        if (missing == Everything)
            return table;
        if (missing != KeyState) {
            // The high bit while down, and the low "pressed since the last call" bit always, as
            // a key tapped in between would leave it.
            table.getAsyncKeyState = [this](int code) {
                // 0x8001 becomes -32767 as a signed 16-bit value. A reader that only tested for
                // non-zero would take the 0x0001 of a released key for a press.
                return std::int16_t(down.contains(code) ? 0x8001 : 0x0001);
            };
        }
        if (missing != NameFunctions) {
            table.mapVirtualKey = [this](std::uint32_t code, std::uint32_t mapType) {
                mapTypes << mapType;
                return scanCodes.value(code);
            };
            table.getKeyNameText = [this](std::int32_t parameter, char16_t *buffer, int length) {
                nameRequests << parameter;
                bufferLengths << length;
                // One place is kept for the terminating zero, so a buffer of 64 takes at most 63
                // characters. The returned length leaves the zero out, and 0 means there is no
                // name.
                const QString name = names.value(parameter).left(length - 1);
                std::copy_n(name.utf16(), name.size(), buffer);
                buffer[name.size()] = 0;
                return int(name.size());
            };
        }
        return table;
    }
};

} // namespace

// The key rules over user32's functions, with the functions faked: what is read as down, which
// key the binder finds, and how keys are named.
class TestGlobalKeys : public QObject {
    Q_OBJECT

private slots:
    // The two abilities are independent: reading keys needs only GetAsyncKeyState, and naming
    // needs only the other two functions. Losing one must not switch off the other.
    void missingLibraryReadsNothing_data()
    {
        QTest::addColumn<int>("missing");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("named");
        QTest::newRow("user32 not loaded") << int(FakeUser32::Everything) << false << false;
        QTest::newRow("no GetAsyncKeyState") << int(FakeUser32::KeyState) << false << true;
        QTest::newRow("no name functions") << int(FakeUser32::NameFunctions) << true << false;
    }

    void missingLibraryReadsNothing()
    {
        QFETCH(int, missing);
        QFETCH(bool, supported);
        QFETCH(bool, named);
        FakeUser32 user32;
        // Two keys are held so that firstPressed() has a choice: 65 is the lower code and must
        // win. When reading is not supported, both must read as up although the fake holds them.
        user32.down = {65, 192};
        user32.scanCodes = {{65, 0x1e}};
        user32.names = {{0x1e0000, "A"}};
        User32GlobalKeys keys(user32.functions(FakeUser32::Missing(missing)));

        QCOMPARE(keys.supported(), supported);
        QCOMPARE(keys.isDown(65), supported);
        QCOMPARE(keys.isDown(192), supported);
        QCOMPARE(keys.firstPressed(), supported ? std::optional<int>(65) : std::nullopt);
        // Without the naming functions the name falls back to the bare key code.
        QCOMPARE(keys.name(65), named ? QString("A") : QString("Клавиша 65"));
        // The middle button has a fixed name, so it is the same in all rows, even with an empty
        // table.
        QCOMPARE(keys.name(4), QString("Колёсико мыши"));
    }

    void isDownReadsTheHighBit_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("down");
        QTest::newRow("up") << 0x0000 << false;
        QTest::newRow("pressed since the last call, now up") << 0x0001 << false;
        QTest::newRow("down") << 0x8000 << true;
        QTest::newRow("down, pressed since the last call") << 0x8001 << true;
        // As a signed value this is -1, which still has the high bit set and counts as down.
        QTest::newRow("all bits") << 0xffff << true;
    }

    void isDownReadsTheHighBit()
    {
        QFETCH(int, state);
        QFETCH(bool, down);
        QList<int> asked;
        User32KeyFunctions table;
        table.getAsyncKeyState = [&](int code) {
            asked << code;
            // The column holds an int, so the value is narrowed to 16 unsigned bits first and then
            // reinterpreted as signed: 0xffff becomes 65535 and then -1.
            return std::int16_t(std::uint16_t(state));
        };
        User32GlobalKeys keys(table);
        QCOMPARE(keys.isDown(192), down);
        // One isDown() makes exactly one call, with the code passed on unchanged.
        QCOMPARE(asked, Codes{192});
    }

    // The rows mark the limits of the scan: 3 and 254 are found, while 0, 1, 2 and 255 are not.
    // Inside that range 21 and 25 are passed over, because they can read as held with no key
    // pressed.
    void firstPressedScansFromThree_data()
    {
        QTest::addColumn<Codes>("down");
        QTest::addColumn<int>("first"); // -1: none
        QTest::newRow("nothing") << Codes{} << -1;
        QTest::newRow("left and right mouse buttons") << Codes{1, 2} << -1;
        // The left button has the lower code but is outside the scan, so 65 is found.
        QTest::newRow("a click while a key is held") << Codes{1, 65} << 65;
        QTest::newRow("lowest scanned code") << Codes{3} << 3;
        QTest::newRow("middle mouse button before keys") << Codes{4, 65} << 4;
        QTest::newRow("extra mouse button") << Codes{6} << 6;
        QTest::newRow("input method keys read as held") << Codes{21, 25} << -1;
        QTest::newRow("input method keys, then Escape") << Codes{21, 25, 27} << 27;
        // A held left Shift reads as down under both the general code 16 and the left-hand code
        // 160. The lowest code wins, so the general one is found.
        QTest::newRow("lowest of several") << Codes{192, 160, 16} << 16;
        QTest::newRow("highest scanned code") << Codes{254} << 254;
        QTest::newRow("beyond the scan") << Codes{0, 255} << -1;
    }

    void firstPressedScansFromThree()
    {
        QFETCH(Codes, down);
        QFETCH(int, first);
        // The data column is a plain int, so -1 stands in for "no key" and is turned into an empty
        // optional here.
        const std::optional<int> expected = first < 0 ? std::nullopt : std::optional<int>(first);

        FakeUser32 user32;
        user32.down = QSet<int>(down.begin(), down.end());
        QCOMPARE(User32GlobalKeys(user32.functions()).firstPressed(), expected);

        // The same rules hold for any backend.
        FakeGlobalKeys fake;
        fake.down = user32.down;
        QCOMPARE(fake.firstPressed(), expected);
    }

    // Mouse buttons and the modifier keys are named by the program itself, with the left and right
    // modifiers told apart.
    void fixedNamesDoNotAskTheSystem_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("middle button") << 4 << "Колёсико мыши";
        QTest::newRow("button 4") << 5 << "Мышь: кнопка 4";
        QTest::newRow("button 5") << 6 << "Мышь: кнопка 5";
        QTest::newRow("Shift") << 16 << "Shift";
        QTest::newRow("Ctrl") << 17 << "Ctrl";
        QTest::newRow("Alt") << 18 << "Alt";
        QTest::newRow("left Shift") << 160 << "Левый Shift";
        QTest::newRow("right Shift") << 161 << "Правый Shift";
        QTest::newRow("left Ctrl") << 162 << "Левый Ctrl";
        QTest::newRow("right Ctrl") << 163 << "Правый Ctrl";
        QTest::newRow("left Alt") << 164 << "Левый Alt";
        QTest::newRow("right Alt") << 165 << "Правый Alt";
    }

    void fixedNamesDoNotAskTheSystem()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        FakeUser32 user32;
        user32.scanCodes = {{std::uint32_t(code), 0x2a}};
        // A trap for the fixed names: the system would answer "System" with or without the
        // extended flag, so asking it would change the result.
        user32.names = {{0x2a0000, "System"}, {0x12a0000, "System"}};
        User32GlobalKeys keys(user32.functions());
        QCOMPARE(keys.name(code), name);
        QVERIFY(user32.mapTypes.isEmpty());
        QVERIFY(user32.nameRequests.isEmpty());
    }

    // The scan code goes to bits 16-23; extended keys also set bit 24, which tells the arrows
    // and the navigation block from the keypad and right-hand keys from left-hand ones.
    void systemNameUsesTheScanCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("scanCode");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<QString>("name");
        QTest::newRow("letter") << 65 << 0x1e << 0x1e0000 << "A";
        QTest::newRow("key left of 1") << 192 << 0x29 << 0x290000 << "`";
        QTest::newRow("keypad 8") << 104 << 0x48 << 0x480000 << "Num 8";
        // The arrow shares scan code 0x48 with keypad 8. 0x48 shifted by 16 bits is 0x480000, and
        // bit 24 adds 0x1000000, giving 0x1480000. Without the flag the arrow would be named "Num
        // 8".
        QTest::newRow("up arrow") << 38 << 0x48 << 0x1480000 << "Up";
        QTest::newRow("left arrow") << 37 << 0x4b << 0x14b0000 << "Left";
        QTest::newRow("page up") << 33 << 0x49 << 0x1490000 << "Page Up";
        QTest::newRow("delete") << 46 << 0x53 << 0x1530000 << "Delete";
        QTest::newRow("keypad divide") << 111 << 0x35 << 0x1350000 << "Num /";
        QTest::newRow("num lock") << 144 << 0x45 << 0x1450000 << "Num Lock";
        QTest::newRow("right system key") << 92 << 0x5c << 0x15c0000 << "Right Windows";
        QTest::newRow("volume mute") << 173 << 0x20 << 0x1200000 << "Mute";
        QTest::newRow("Cyrillic name text") << 186 << 0x27 << 0x270000 << "Ж";
        // The key has a scan code, but the fake returns a length of 0 for it, so the name falls
        // back to the code.
        QTest::newRow("system has no text") << 135 << 0x76 << 0x760000 << "Клавиша 135";
        // A scan code of 0 does not stop the lookup: the checks below still expect one name
        // request, with parameter 0.
        QTest::newRow("no scan code") << 7 << 0x00 << 0x000000 << "Клавиша 7";
    }

    void systemNameUsesTheScanCode()
    {
        QFETCH(int, code);
        QFETCH(int, scanCode);
        QFETCH(int, parameter);
        QFETCH(QString, name);
        FakeUser32 user32;
        user32.scanCodes = {{std::uint32_t(code), std::uint32_t(scanCode)}};
        // All rows share this table, so a wrong flag finds another key's name or none instead of
        // passing by chance.
        user32.names = {{0x1e0000, "A"},         {0x290000, "`"},
                        {0x480000, "Num 8"},     {0x1480000, "Up"},
                        {0x14b0000, "Left"},     {0x1490000, "Page Up"},
                        {0x1530000, "Delete"},   {0x1350000, "Num /"},
                        {0x1450000, "Num Lock"}, {0x15c0000, "Right Windows"},
                        {0x1200000, "Mute"},     {0x270000, "Ж"}};
        User32GlobalKeys keys(user32.functions());

        QCOMPARE(keys.name(code), name);
        // A list with the single element 0, not an empty one: one translation was asked for, of
        // type 0, which turns a virtual key into a scan code.
        QCOMPARE(user32.mapTypes, QList<std::uint32_t>{0});
        QCOMPARE(user32.nameRequests, QList<std::int32_t>{parameter});
        // The buffer length passed on is 64 and includes the terminating zero.
        QCOMPARE(user32.bufferLengths, QList<int>{64});
    }
};

QTEST_GUILESS_MAIN(TestGlobalKeys)
#include "tst_global_keys.moc"
