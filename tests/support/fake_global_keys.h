#pragma once

#include "keys/global_keys.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace orvell::test {

// Keys a test holds down by hand. The fixed names and the scan rules of firstPressed are the
// real ones; systemNames stands in for what the system would call a key.
struct FakeGlobalKeys final : GlobalKeys {
    bool available = true;
    QSet<int> down;
    QHash<int, QString> systemNames;
    // isDown calls, for tests of polling.
    mutable int reads = 0;

    void press(int code) { down.insert(code); }
    void release(int code) { down.remove(code); }
    void releaseAll() { down.clear(); }

    bool supported() const override { return available; }
    bool isDown(int code) const override
    {
        ++reads;
        return available && down.contains(code);
    }

protected:
    QString systemName(int code) const override { return systemNames.value(code); }
};

} // namespace orvell::test
