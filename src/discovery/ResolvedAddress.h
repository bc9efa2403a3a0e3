#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace lumatra {

// How a resolved DNS-SD service becomes one address the app can hand to adb.

// `address` (numeric text, as Avahi reports it) written the way getnameinfo
// writes a numeric host. Avahi leaves out the zone of a link-local IPv6
// address, which is unusable without it; here it comes back ("fe80::1%eth0"
// for `interfaceIndex`) so the address rule turns it down like any
// other zoned address. None when `address` is not numeric.
std::optional<QString> numericHost(const QString& address, int interfaceIndex);

// The address of a service at `port` with `hosts` (numeric hosts, in the
// order they came): the first host that makes a valid "host:port", which only
// an IPv4 address does; failing that, the first one that makes a valid
// "[host]:port". Both forms are normalised by `validatedAddress`. None when
// no host fits or the port is 0.
std::optional<QString> reachableAddress(const QStringList& hosts, quint16 port);

} // namespace lumatra
