#include "tools/adb/ServiceListParser.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

// adb prints each service as "%s\t%s\t%s:%u\n" (instance, type, address).
TEST(ServiceListParser, ReadsAdbsTabSeparatedFields)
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
        {"an instance renamed on a name clash keeps its spaces",
         "adb-R5CT30XXXXX-AbCdEf (2)\t_adb-tls-connect._tcp\t192.168.1.21:40111\n"
         "studio-Ab3 x\t_adb-tls-pairing._tcp\t192.168.1.21:40113\n",
         List{{"adb-r5ct30xxxxx-abcdef (2)", connect, "192.168.1.21:40111"},
              {"studio-ab3 x", pairing, "192.168.1.21:40113"}}},
        {"capitals and trailing dots made canonical, CRLF endings",
         "ADB-R58M-XyZ.local.\t_adb-tls-connect._tcp.\t10.0.0.7:+05555\r\n",
         List{{"adb-r58m-xyz", connect, "10.0.0.7:5555"}}},
        {"bracketed IPv6 kept in brackets",
         "adb-x\t_adb-tls-connect._tcp\t[fe80::1c2:3ff:fe4d:5e6f]:37513\n",
         List{{"adb-x", connect, "[fe80::1c2:3ff:fe4d:5e6f]:37513"}}},
        {"blank-separated words are not adb's fields",
         "adb-x _adb-tls-connect._tcp 10.0.0.7:5555\n", List{}},
        {"four fields", "adb-x\t_adb-tls-connect._tcp\t10.0.0.7:5555\textra\n", List{}},
        {"two fields", "adb-x\t10.0.0.7:5555\n", List{}},
        {"an empty field", "\t_adb-tls-connect._tcp\t10.0.0.7:5555\nadb-x\t\t10.0.0.7:5555\n",
         List{}},
        {"host name where the address belongs",
         "adb-x\t_adb-tls-connect._tcp\tpixel-7.local:5555\n", List{}},
        {"port 0", "adb-x\t_adb-tls-connect._tcp\t10.0.0.7:0\n", List{}},
        {"other service types are kept as reported",
         "adb-y\t_adb._tcp\t10.0.0.9:5555\n", List{{"adb-y", "_adb._tcp", "10.0.0.9:5555"}}},
        // Real answers of adbs that list nothing.
        {"Debian's adb 34 (built without mDNS), status 0",
         "List of discovered mdns services\n\n", List{}},
        {"adb 29, status 1", "adb: unknown command mdns\n", List{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseServiceList(c.output), c.services);
    }
}

} // namespace
} // namespace lumatra
