#include "WirelessService.h"

#include "ServiceNaming.h"

namespace lumatra {

bool WirelessService::matchesTransport(const QString& transport) const
{
    return matches(transport, name);
}

bool WirelessService::matchesGUID(const QString& guid) const { return name == canonical(guid); }

} // namespace lumatra
