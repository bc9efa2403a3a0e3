// parseServiceList on any output: names and types come out in canonical form
// (lower case, no leading dot; the form is not idempotent: "x..local" gives
// "x."), addresses normalised, and merging the list with itself changes nothing.

#include "FuzzCheck.h"
#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"
#include "tools/adb/ServiceListParser.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = fuzzText(data, size);
    const auto services = lumatra::parseServiceList(output);
    for (const lumatra::WirelessService& service : services) {
        for (const QString* word : {&service.name, &service.type})
            FUZZ_CHECK(word->toLower() == *word && !word->startsWith(u'.'));
        FUZZ_CHECK(lumatra::validatedAddress(service.address) == service.address);
    }
    const auto once = lumatra::merged(services, {});
    FUZZ_CHECK(lumatra::merged(once, services) == once);
    FUZZ_CHECK(once.size() == QSet<lumatra::WirelessService>(services.begin(), services.end()).size());
    return 0;
}
