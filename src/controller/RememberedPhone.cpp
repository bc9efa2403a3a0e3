#include "RememberedPhone.h"

#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"

namespace lumatra {

std::optional<QString> RememberedPhone::connectionIdentifier() const
{
    if (guid)
        return guid;
    return transport ? connectionGUID(*transport) : std::nullopt;
}

std::optional<QString> RememberedPhone::lastAddress() const
{
    if (address)
        return address;
    return transport ? validatedAddress(*transport) : std::nullopt;
}

} // namespace lumatra
