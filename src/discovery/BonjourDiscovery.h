#pragma once

#include "WirelessService.h"

#include <QList>

namespace lumatra {

// Browses the local network for the phone's pairing and connection services.
// For now it finds nothing: adb's own list and typed addresses still work.
class BonjourDiscovery {
public:
    void start() { running_ = true; }
    void stop()
    {
        running_ = false;
        discovered_.clear();
    }
    bool isRunning() const { return running_; }
    const QList<WirelessService>& discovered() const { return discovered_; }

private:
    bool running_ = false;
    QList<WirelessService> discovered_;
};

} // namespace lumatra
