#pragma once

#include "async/Clock.h"
#include "async/Task.h"
#include "tools/adb/ADBTools.h"

#include <QString>

#include <chrono>

namespace lumatra::testing {

// Has the private adb server of `tools` (started when needed) connect to the
// phone at `address`, then waits until `adb devices` lists it as "device".
// False when connect fails or the phone is not usable within `limit`.
Task<bool> connectPhone(ADBTools& tools, QString address,
                        std::chrono::milliseconds limit = std::chrono::seconds(15),
                        Clock& clock = Clock::system());

// Whether `adb devices` output lists `serial` in state `state`.
bool listsDevice(const QString& devicesOutput, const QString& serial,
                 const QString& state = QStringLiteral("device"));

} // namespace lumatra::testing
