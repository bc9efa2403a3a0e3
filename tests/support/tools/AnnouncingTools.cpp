#include "AnnouncingTools.h"

#include "discovery/ServiceNaming.h"

namespace lumatra::testing {

Task<QList<WirelessDevice>> AnnouncingTools::devices()
{
    listings.push_back(std::chrono::steady_clock::now());
    co_return co_await ADBTools::devices();
}

Task<QList<WirelessService>> AnnouncingTools::services()
{
    const QList<WirelessService> found = co_await ADBTools::services();
    co_return merged(found, announced);
}

} // namespace lumatra::testing
