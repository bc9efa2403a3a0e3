#include "discovery/ResolvedAddress.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(ResolvedAddress, PrefersAPlainIPv4AddressAndFallsBackToBracketedIPv6)
{
    struct Case {
        const char* label;
        QStringList hosts;
        quint16 port;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"IPv4 before IPv6", {"10.0.0.5", "fd00::5"}, 37001, "10.0.0.5:37001"},
        {"IPv4 after IPv6 still wins", {"fd00::5", "10.0.0.5"}, 37001, "10.0.0.5:37001"},
        {"first IPv4 of two", {"10.0.0.5", "10.0.0.6"}, 37001, "10.0.0.5:37001"},
        {"IPv6 alone in brackets", {"fd00::5"}, 41001, "[fd00::5]:41001"},
        {"first usable IPv6", {"fe80::1%eth0", "fd00::7", "fd00::8"}, 41001, "[fd00::7]:41001"},
        {"zoned link-local alone", {"fe80::1%eth0"}, 41001, std::nullopt},
        {"host name", {"pixel.local"}, 41001, std::nullopt},
        {"port 0", {"10.0.0.5"}, 0, std::nullopt},
        {"no hosts", {}, 41001, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reachableAddress(c.hosts, c.port), c.expected) << c.label;
}

// Avahi writes a link-local address without its zone; once the zone is back
// the address rule refuses it, so only a global address can be used.
TEST(ResolvedAddress, GivesLinkLocalIPv6AddressesTheirZone)
{
    struct Case {
        const char* label;
        const char* avahiAddress;
        std::optional<QString> usable; // reachableAddress of the numeric host alone
    };
    const Case cases[] = {
        {"IPv4", "10.77.0.1", "10.77.0.1:5000"},
        {"global IPv6", "fd77:2::2", "[fd77:2::2]:5000"},
        {"link-local IPv6", "fe80::f4e5:81ff:fe09:a750", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto host = numericHost(QString::fromLatin1(c.avahiAddress), 1);
        ASSERT_TRUE(host) << c.label;
        EXPECT_EQ(reachableAddress({*host}, 5000), c.usable)
            << c.label << ": " << host->toStdString();
    }
    EXPECT_TRUE(numericHost("fe80::1", 1)->startsWith("fe80::1%"));
    EXPECT_FALSE(numericHost("pixel.local", 1));
    EXPECT_FALSE(numericHost(QString(), 1));
}

} // namespace
} // namespace lumatra
