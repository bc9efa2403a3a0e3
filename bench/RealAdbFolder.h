#pragma once

#include "support/AppFolder.h"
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
    ADBTools tools{folder.path(), true, Clock::system(), folder.environment()};
};

} // namespace lumatra::bench
