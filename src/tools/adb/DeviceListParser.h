#pragma once

#include "WirelessDevice.h"

#include <QList>
#include <QString>

namespace lumatra {

// The usable network devices in the output of "adb devices -l", in its order.
// A line counts when its state is "device" and its serial (all the text
// before the state word, padding dropped) is a numeric address or an mDNS
// connect-service name, which alone may hold spaces; the header, USB serials,
// emulators and offline or unauthorized phones are skipped silently. The
// transport is the serial exactly as printed, the name the "model:" value or
// "Android".
QList<WirelessDevice> parseDeviceList(const QString& output);

} // namespace lumatra
