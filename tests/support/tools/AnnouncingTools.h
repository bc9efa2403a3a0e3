#pragma once

#include "tools/adb/ADBTools.h"

#include <QList>

#include <chrono>
#include <vector>

namespace lumatra::testing {

// The real tool layer with a stand-in for the network's DNS-SD announcements:
// `services` gives what the tools find plus `announced`, as if Bonjour had
// resolved them. It also notes when each device listing began: one opens
// every search for the remembered phone. Everything else is ADBTools itself.
class AnnouncingTools : public ADBTools {
public:
    using ADBTools::ADBTools;

    Task<QList<WirelessDevice>> devices() override;
    Task<QList<WirelessService>> services() override;

    QList<WirelessService> announced;
    std::vector<std::chrono::steady_clock::time_point> listings;
};

} // namespace lumatra::testing
