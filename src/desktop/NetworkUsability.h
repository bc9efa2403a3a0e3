#pragma once

#include <QByteArray>
#include <QList>

namespace lumatra {

// What the kernel reports about one network interface.
struct LinkRecord {
    int index = 0;
    bool loopback = false;
    bool up = false;      // IFF_UP: switched on
    bool running = false; // IFF_RUNNING: has a carrier
};

// One address of an interface.
struct AddressRecord {
    int link = 0;
    int family = 0;   // AF_INET or AF_INET6
    QByteArray bytes; // the address in network order: 4 or 16 bytes
    bool tentative = false; // IPv6 duplicate-address detection not done (or failed)
};

// Whether a phone on the local network can be reached at all: some
// interface other than loopback is up and running and has an IPv4 address
// or an IPv6 address beyond link-local (fe80::/10, unusable without a zone).
// No default route is needed: a local-only network serves. Routes are not
// consulted, since the kernel drops IPv4 routes of a downed link silently.
bool networkUsable(const QList<LinkRecord>& links, const QList<AddressRecord>& addresses);

} // namespace lumatra
