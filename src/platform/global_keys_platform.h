#pragma once

#include "keys/global_keys.h"

#include <memory>

namespace orvell::platform {

// The global key reader of this system: user32 on Windows, the X server on Linux when the
// application runs on X11; elsewhere one that is not supported.
std::unique_ptr<GlobalKeys> makeGlobalKeys();

} // namespace orvell::platform
