// parseDeviceList on any output: every device's transport is a serial word of
// the output, usable as a network address or an mDNS connect name.

#include "FuzzCheck.h"
#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"
#include "tools/adb/DeviceListParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = fuzzText(data, size);
    const auto devices = lumatra::parseDeviceList(output);
    FUZZ_CHECK(devices.size() <= output.count(u'\n') + 1);
    for (const lumatra::WirelessDevice& device : devices) {
        FUZZ_CHECK(!device.transport.isEmpty() && output.contains(device.transport));
        FUZZ_CHECK(lumatra::validatedAddress(device.transport) ||
                   lumatra::canonical(device.transport)
                       .endsWith(QStringLiteral("._adb-tls-connect._tcp")));
        FUZZ_CHECK(!device.name.contains(u' ') && !device.name.contains(u'\n'));
    }
    return 0;
}
