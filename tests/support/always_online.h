#pragma once

#include "realtime/connectivity.h"

namespace orvell::test {

// The machine's reachability backend is not what these tests are about.
class AlwaysOnline : public Connectivity {
public:
    bool isOnline() const override { return true; }
};

} // namespace orvell::test
