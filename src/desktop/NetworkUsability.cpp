#include "NetworkUsability.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace lumatra {

namespace {

bool usableAddress(const AddressRecord& record)
{
    if (record.tentative)
        return false;
    if (record.family == AF_INET && record.bytes.size() == 4)
        return static_cast<unsigned char>(record.bytes[0]) != 127; // 127.0.0.0/8: loopback
    if (record.family != AF_INET6 || record.bytes.size() != 16)
        return false;
    in6_addr address{};
    std::memcpy(&address, record.bytes.constData(), sizeof address);
    return !IN6_IS_ADDR_LOOPBACK(&address) && !IN6_IS_ADDR_LINKLOCAL(&address);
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
