#pragma once

#include "tools/process/CommandResult.h"

namespace lumatra {

// Whether "adb connect" connected: status 0 and a line that begins with
// "connected to " or "already connected to ". adb exits 0 on failure too
// ("failed to connect to ..."), so the status alone says nothing.
bool connectSucceeded(const CommandResult& result);

} // namespace lumatra
