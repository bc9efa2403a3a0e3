// parseServiceList on any output: every service is stored canonical, with a
// normal address, and merging the list with itself changes nothing.

#include "FuzzCheck.h"
#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"
#include "tools/ServiceListParser.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = fuzzText(data, size);
    const auto services = lumatra::parseServiceList(output);
    for (const lumatra::WirelessService& service : services) {
        FUZZ_CHECK(lumatra::canonical(service.name) == service.name);
        FUZZ_CHECK(lumatra::canonical(service.type) == service.type);
        FUZZ_CHECK(lumatra::validatedAddress(service.address) == service.address);
    }
    const auto once = lumatra::merged(services, {});
    FUZZ_CHECK(lumatra::merged(once, services) == once);
    FUZZ_CHECK(once.size() == QSet<lumatra::WirelessService>(services.begin(), services.end()).size());
    return 0;
}
