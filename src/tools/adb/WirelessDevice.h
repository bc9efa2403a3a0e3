#pragma once

#include <QString>

namespace lumatra {

// A phone the private server is connected to. `transport` is what follows
// "-s" in adb calls: a network address or an mDNS instance name.
struct WirelessDevice {
    QString transport;
    QString name;

    friend bool operator==(const WirelessDevice&, const WirelessDevice&) = default;
};

} // namespace lumatra
