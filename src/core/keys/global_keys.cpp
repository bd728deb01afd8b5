/*
 * Finds a held key and gives keys the names shown to the user, on top of what a backend supplies
 * through supported, isDown and systemName. firstPressed takes one snapshot from pressedKeys and
 * walks it in code order, so the whole answer comes from a single reading.
 */
#include "keys/global_keys.h"

namespace orvell {

namespace {

constexpr int firstScanned = 3;
constexpr int lastScanned = 254;

bool scanned(int code)
{
    return code >= firstScanned && code <= lastScanned && code != 21 && code != 25;
}

QString fixedName(int code)
{
    switch (code) {
    case 4:
        return QStringLiteral("Колёсико мыши");
    case 5:
        return QStringLiteral("Мышь: кнопка 4");
    case 6:
        return QStringLiteral("Мышь: кнопка 5");
    case 16:
        return QStringLiteral("Shift");
    case 17:
        return QStringLiteral("Ctrl");
    case 18:
        return QStringLiteral("Alt");
    case 160:
        return QStringLiteral("Левый Shift");
    case 161:
        return QStringLiteral("Правый Shift");
    case 162:
        return QStringLiteral("Левый Ctrl");
    case 163:
        return QStringLiteral("Правый Ctrl");
    case 164:
        return QStringLiteral("Левый Alt");
    case 165:
        return QStringLiteral("Правый Alt");
    }
    return {};
}

} // namespace

std::optional<int> GlobalKeys::firstPressed() const
{
    if (!supported())
        return std::nullopt;
    const KeySet down = pressedKeys();
    // Ascending order decides between several held keys: if a backend reports both 16 and 160 as
    // down, 16 is returned.
    for (int code = firstScanned; code <= lastScanned; ++code) {
        // Tested again here because an overriding pressedKeys may set bits for the excluded codes.
        if (scanned(code) && down.test(size_t(code)))
            return code;
    }
    return std::nullopt;
}

QString GlobalKeys::name(int code) const
{
    // The fixed names come first, so these keys read the same whatever the backend calls them.
    QString result = fixedName(code);
    if (result.isEmpty())
        result = systemName(code);
    if (result.isEmpty())
        result = QStringLiteral("Клавиша ") + QString::number(code);
    return result;
}

GlobalKeys::KeySet GlobalKeys::pressedKeys() const
{
    KeySet down;
    for (int code = firstScanned; code <= lastScanned; ++code) {
        if (scanned(code) && isDown(code))
            down.set(size_t(code));
    }
    return down;
}

} // namespace orvell
