#pragma once

#include "discovery/WirelessService.h"

#include <QList>
#include <QString>

namespace lumatra {

// The services in the output of "adb mdns services", in its order: lines of
// exactly three words (instance name, type, numeric address). Names and types
// are stored canonical, addresses normalised; any other line is skipped.
QList<WirelessService> parseServiceList(const QString& output);

} // namespace lumatra
