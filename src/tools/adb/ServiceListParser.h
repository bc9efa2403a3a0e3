#pragma once

#include "discovery/WirelessService.h"

#include <QList>
#include <QString>

namespace lumatra {

// The services in the output of "adb mdns services", in its order. adb prints
// one service a line as instance name, type and numeric address separated by
// tabs; the instance name may hold spaces ("adb-XXX (2)" after a name clash).
// Names and types are stored canonical, addresses normalised. Any other line
// (the header, the empty answer of an adb built without mDNS, an error) is
// skipped.
QList<WirelessService> parseServiceList(const QString& output);

} // namespace lumatra
