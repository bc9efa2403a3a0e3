#pragma once

#include "RememberedPhoneStore.h"
#include "async/Clock.h"
#include "async/Task.h"
#include "tools/adb/ToolLayer.h"
#include "tools/adb/WirelessDevice.h"

#include <QString>

#include <chrono>
#include <optional>

namespace lumatra {

// Finds the remembered phone: among the devices adb is connected to, by its
// serial (or, lacking one, its connection identifier), else by connecting to
// where it was announced or last reached. Keeps no state between passes.
//
// Main thread only. Tool failures pass through unless said otherwise.
class PhoneSearch {
public:
    // One pass: the phone, when found and connected, with the serial it
    // answered (none when it was known by its identifier alone), and whether
    // another phone answered with a different serial.
    struct Pass {
        std::optional<WirelessDevice> device;
        bool sawOtherPhone = false;
        std::optional<QString> serial;
    };

    PhoneSearch(ToolLayer& tools, Clock& clock, const RememberedPhoneStore& store);

    // Fails with MirrorError::identityNeeded when nothing identifies the
    // remembered phone.
    Task<Pass> rememberedDevice();
    // Polls passes for up to `seconds` until one finds the phone (its pass);
    // notes whether any saw another phone.
    Task<std::optional<Pass>> waitForRemembered(int seconds, bool& sawOtherPhone);
    // A connect with the short time-out of a search; false when it failed.
    Task<bool> connectQuietly(QString address);

private:
    ToolLayer& tools_;
    Clock& clock_;
    const RememberedPhoneStore& store_;
};

} // namespace lumatra
