#include "AnnouncingTools.h"

#include "discovery/ServiceNaming.h"

namespace lumatra::testing {

Task<QList<WirelessService>> AnnouncingTools::services()
{
    const QList<WirelessService> found = co_await ADBTools::services();
    co_return merged(found, announced);
}

} // namespace lumatra::testing
