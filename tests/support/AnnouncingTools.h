#pragma once

#include "tools/ADBTools.h"

#include <QList>

namespace lumatra::testing {

// The real tool layer with a stand-in for the network's DNS-SD announcements:
// `services` gives what the tools find plus `announced`, as if Bonjour had
// resolved them. Everything else is ADBTools itself.
class AnnouncingTools : public ADBTools {
public:
    using ADBTools::ADBTools;

    Task<QList<WirelessService>> services() override;

    QList<WirelessService> announced;
};

} // namespace lumatra::testing
