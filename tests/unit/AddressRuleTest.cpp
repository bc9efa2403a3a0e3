#include "discovery/AddressRule.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(AddressRule, AcceptsOnlyNumericHostsWithAPort)
{
    struct Case {
        const char* label;
        QString text;
        std::optional<QString> expected;
    };
    const std::optional<QString> none;
    const Case cases[] = {
        {"plain IPv4", "192.168.1.20:5555", "192.168.1.20:5555"},
        {"spaces around and at the colon", "  192.168.1.20 :  5555 ", "192.168.1.20:5555"},
        {"line breaks as pasted", "\t10.0.0.7:37000\r\n", "10.0.0.7:37000"},
        {"leading plus dropped", "10.0.0.7:+37000", "10.0.0.7:37000"},
        {"leading zeros dropped", "10.0.0.7:0080", "10.0.0.7:80"},
        {"highest port", "10.0.0.7:65535", "10.0.0.7:65535"},
        {"port 0", "10.0.0.7:0", none},
        {"port above 65535", "10.0.0.7:65536", none},
        {"port that overflows any integer", "10.0.0.7:184467440737095516170", none},
        {"missing port", "10.0.0.7:", none},
        {"no colon", "10.0.0.7", none},
        {"only a port", ":5555", none},
        {"two signs", "10.0.0.7:++80", none},
        {"minus sign", "10.0.0.7:-80", none},
        {"space inside the port", "10.0.0.7:55 55", none},
        {"non-ASCII digits", QStringLiteral("10.0.0.7:\u0665\u0665\u0665"), none},
        {"host name", "pixel-7.local:5555", none},
        {"localhost", "localhost:5555", none},
        {"three-part IPv4", "10.0.7:5555", none},
        {"octet above 255", "10.0.0.256:5555", none},
        {"octal-looking octet", "010.0.0.7:5555", none},
        {"NUL hides the rest", QStringLiteral("10.0.0.7\u0000evil:5555"), none},
        {"bracketed IPv6", "[fe80::1c2:3ff:fe4d:5e6f]:41235", "[fe80::1c2:3ff:fe4d:5e6f]:41235"},
        {"IPv4-mapped IPv6", "[::ffff:10.0.0.7]:5555", "[::ffff:10.0.0.7]:5555"},
        {"spaces around brackets", " [2001:db8::7] : +5555", "[2001:db8::7]:5555"},
        {"unbracketed IPv6", "fe80::1:5555", none},
        {"zone suffix", "[fe80::1%wlan0]:5555", none},
        {"empty brackets", "[]:5555", none},
        {"space inside brackets", "[ fe80::1 ]:5555", none},
        {"IPv4 in brackets", "[10.0.0.7]:5555", none},
        {"only one bracket", "[fe80::1:5555", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(validatedAddress(c.text), c.expected);
    }
}

} // namespace
} // namespace lumatra
