#include "discovery/ServiceNaming.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(ServiceNaming, CanonicalNamesAndConnectionIdentifiers)
{
    const struct {
        const char* name;
        const char* canonical;
    } canonicalCases[] = {
        {"adb-R58M123ABC-XyZ12a", "adb-r58m123abc-xyz12a"},
        {"..Pixel-7.Local..", "pixel-7"},
        {"_adb-tls-connect._tcp.", "_adb-tls-connect._tcp"},
        {"phone.local.local", "phone.local"}, // ".local" goes once
        {"phonelocal", "phonelocal"},
        {".local", "local"}, // dots go first, so nothing ends in ".local"
        {"...", ""},
    };
    for (const auto& c : canonicalCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonical(c.name), c.canonical);
    }

    const std::optional<QString> none;
    const struct {
        const char* transport;
        std::optional<QString> guid;
    } guidCases[] = {
        {"adb-R58M123ABC-XyZ12a._adb-tls-connect._tcp", "adb-r58m123abc-xyz12a"},
        {"ADB-X._ADB-TLS-CONNECT._TCP.local.", "adb-x"},
        {"x._adb-tls-connect._tcp", "x"},
        {"._adb-tls-connect._tcp", none},
        {"_adb-tls-connect._tcp", none},
        {"adb-x._adb-tls-pairing._tcp", none},
        {"192.168.1.20:5555", none},
        {"R58M123ABC", none},
    };
    for (const auto& c : guidCases) {
        SCOPED_TRACE(c.transport);
        EXPECT_EQ(connectionGUID(c.transport), c.guid);
    }
}

TEST(ServiceNaming, MatchesATransportToItsService)
{
    const struct {
        const char* transport;
        const char* guid;
        bool matches;
    } cases[] = {
        {"ADB-R58M-XyZ._ADB-TLS-CONNECT._TCP.local.", "adb-r58m-xyz", true},
        {"adb-r58m-xyz._adb-tls-connect._tcp", "ADB-R58M-XYZ.local.", true},
        {"adb-r58m-xyz._adb-tls-pairing._tcp", "adb-r58m-xyz", false},
        {"adb-r58m-xyz-2._adb-tls-connect._tcp", "adb-r58m-xyz", false},
        {"192.168.1.20:5555", "192.168.1.20:5555", false},
        {"._adb-tls-connect._tcp", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.transport) + " / " + c.guid);
        EXPECT_EQ(matches(c.transport, c.guid), c.matches);
        const WirelessService service{canonical(c.guid), WirelessService::connection, "10.0.0.7:1"};
        EXPECT_EQ(service.matchesTransport(c.transport), c.matches);
    }

    // A service's own name is compared as stored: only the guid is made canonical.
    const WirelessService stored{"adb-r58m-xyz", WirelessService::connection, "10.0.0.7:37513"};
    EXPECT_TRUE(stored.matchesGUID("..ADB-R58M-XYZ.local"));
    EXPECT_FALSE(stored.matchesGUID("adb-r58m"));
    const WirelessService uncanonical{"ADB-R58M-XYZ", WirelessService::connection, "10.0.0.7:1"};
    EXPECT_FALSE(uncanonical.matchesGUID("ADB-R58M-XYZ"));
}

TEST(ServiceNaming, MergedKeepsEachServiceOnceAtItsFirstPlace)
{
    const WirelessService connect{"adb-x", WirelessService::connection, "10.0.0.7:37513"};
    const WirelessService pairing{"adb-x", WirelessService::pairing, "10.0.0.7:41235"};
    const WirelessService moved{"adb-x", WirelessService::connection, "10.0.0.8:37513"};
    const WirelessService other{"adb-y", WirelessService::connection, "10.0.0.9:5555"};
    const struct {
        const char* label;
        QList<WirelessService> adb;
        QList<WirelessService> bonjour;
        QList<WirelessService> merged;
    } cases[] = {
        {"both empty", {}, {}, {}},
        {"Bonjour alone", {}, {other, connect}, {other, connect}},
        {"same service listed once, in adb's place", {pairing, connect}, {other, connect},
         {pairing, connect, other}},
        {"address differs: both kept", {connect}, {moved}, {connect, moved}},
        {"type differs: both kept", {connect}, {pairing}, {connect, pairing}},
        {"repeats within one source go too", {connect, connect}, {pairing, pairing},
         {connect, pairing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(merged(c.adb, c.bonjour), c.merged);
    }
}

} // namespace
} // namespace lumatra
