#pragma once

#include "Environment.h"

#include <QtGlobal>

namespace lumatra {

// The environment every tool gets: `inherited` without the variables that
// would redirect or reconfigure adb or the dynamic loader (names beginning
// with "ADB_", "ANDROID_", "DYLD_" or "LD_"), a fixed PATH, the private
// server's address, USB off, and adb's own mDNS off unless discovery is on.
Environment toolEnvironment(const Environment& inherited, quint16 port, bool discoverDevices);

// The app's own process environment.
Environment processEnvironment();

} // namespace lumatra
