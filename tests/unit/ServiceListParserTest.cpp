#include "tools/adb/ServiceListParser.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(ServiceListParser, KeepsThreeWordLinesWithANumericAddress)
{
    using List = QList<WirelessService>;
    const auto connect = WirelessService::connection;
    const auto pairing = WirelessService::pairing;
    const struct {
        const char* label;
        QString output;
        List services;
    } cases[] = {
        {"header skipped, both services of one phone",
         "List of discovered mdns services\n"
         "adb-r58m123abc-xyz12a\t_adb-tls-connect._tcp\t192.168.1.20:37513\n"
         "adb-r58m123abc-xyz12a\t_adb-tls-pairing._tcp\t192.168.1.20:41235\n",
         List{{"adb-r58m123abc-xyz12a", connect, "192.168.1.20:37513"},
              {"adb-r58m123abc-xyz12a", pairing, "192.168.1.20:41235"}}},
        {"capitals and trailing dots made canonical, CRLF endings",
         "ADB-R58M-XyZ.local.  _adb-tls-connect._tcp.  10.0.0.7:+05555\r\n",
         List{{"adb-r58m-xyz", connect, "10.0.0.7:5555"}}},
        {"bracketed IPv6 kept in brackets",
         "adb-x _adb-tls-connect._tcp [fe80::1c2:3ff:fe4d:5e6f]:37513\n",
         List{{"adb-x", connect, "[fe80::1c2:3ff:fe4d:5e6f]:37513"}}},
        {"four words", "adb-x _adb-tls-connect._tcp 10.0.0.7:5555 extra\n", List{}},
        {"two words", "adb-x 10.0.0.7:5555\n", List{}},
        {"host name where the address belongs",
         "adb-x _adb-tls-connect._tcp pixel-7.local:5555\n", List{}},
        {"port 0", "adb-x _adb-tls-connect._tcp 10.0.0.7:0\n", List{}},
        {"other service types are kept as reported",
         "printer _ipp._tcp 10.0.0.9:631\n", List{{"printer", "_ipp._tcp", "10.0.0.9:631"}}},
        {"adb without mDNS prints only an error", "adb: unknown command mdns\n", List{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseServiceList(c.output), c.services);
    }
}

} // namespace
} // namespace lumatra
