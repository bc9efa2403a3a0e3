#pragma once

#include "tools/process/Environment.h"

#include <QString>

namespace lumatra::testing {

// The address of a bus that is not there, a socket path in `folder`: whoever
// is given it for both buses reaches neither the runner's session bus nor
// the machine's system bus.
QString noBusAddress(const QString& folder);

// `environment` with both bus addresses set to noBusAddress(folder).
void leaveNoBus(Environment& environment, const QString& folder);

} // namespace lumatra::testing
