#include "NetworkUsability.h"

#include <algorithm>

namespace lumatra {

namespace {

bool usableAddress(const AddressRecord& record)
{
    const QHostAddress& address = record.address;
    if (address.isLoopback() || record.tentative)
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return true;
    return address.protocol() == QAbstractSocket::IPv6Protocol && !address.isLinkLocal();
}

} // namespace

bool networkUsable(const QList<LinkRecord>& links, const QList<AddressRecord>& addresses)
{
    return std::any_of(links.begin(), links.end(), [&](const LinkRecord& link) {
        return !link.loopback && link.up && link.running &&
               std::any_of(addresses.begin(), addresses.end(), [&](const AddressRecord& record) {
                   return record.link == link.index && usableAddress(record);
               });
    });
}

} // namespace lumatra
