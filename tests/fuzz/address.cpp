// validatedAddress on any text: what it accepts is already normal and passes
// again unchanged, and never carries white space or a host name.

#include "FuzzCheck.h"
#include "discovery/AddressRule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    const auto address = lumatra::validatedAddress(text);
    if (!address)
        return 0;
    FUZZ_CHECK(lumatra::validatedAddress(*address) == address);
    FUZZ_CHECK(address->trimmed() == *address);
    FUZZ_CHECK(!address->contains(u' ') && !address->contains(u'\n'));
    const qsizetype colon = address->lastIndexOf(u':');
    FUZZ_CHECK(colon > 0);
    const QString port = address->mid(colon + 1);
    FUZZ_CHECK(!port.startsWith(u'0') && !port.startsWith(u'+'));
    FUZZ_CHECK(port.toUInt() >= 1 && port.toUInt() <= 65535);
    const QChar first = address->at(0);
    FUZZ_CHECK(first == u'[' || first.isDigit());
    return 0;
}
