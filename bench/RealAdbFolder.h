#pragma once

#include "discovery/BonjourDiscovery.h"
#include "support/process/AppFolder.h"
#include "tools/adb/ADBTools.h"

namespace lumatra::bench {

// Debian's adb (and an idle fake scrcpy) in a throw-away application folder,
// with the tools over it, as the benchmarks measure them.
struct RealAdbFolder {
    RealAdbFolder()
    {
        folder.useRealAdb();
        folder.useFake(QStringLiteral("scrcpy"), {});
    }

    testing::AppFolder folder;
    BonjourDiscovery discovery{Clock::system()};
    ADBTools tools{folder.path(), &discovery, Clock::system(), folder.environment()};
};

} // namespace lumatra::bench
