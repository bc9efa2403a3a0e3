#include "tools/adb/DeviceListParser.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(DeviceListParser, KeepsUsableNetworkDevicesOnly)
{
    using List = QList<WirelessDevice>;
    const struct {
        const char* label;
        QString output;
        List devices;
    } cases[] = {
        {"adb 29 and 34 with one network device",
         "List of devices attached\n"
         "127.0.0.1:16001        device product:fakeprod model:Fake_Phone_7 device:fakedev "
         "transport_id:1\n\n",
         List{{"127.0.0.1:16001", "Fake_Phone_7"}}},
        {"adb 29 and 34: an offline phone keeps its fields",
         "List of devices attached\n"
         "127.0.0.1:17301        offline product:fakeprod model:Fake_Phone_7 device:fakedev "
         "transport_id:1\n\n",
         List{}},
        {"adb 29 and 34 with nothing connected", "List of devices attached\n\n", List{}},
        {"server start-up chatter, CRLF endings, offline and unauthorized phones",
         "* daemon not running; starting now at tcp:5037\r\n"
         "* daemon started successfully\r\n"
         "List of devices attached\r\n"
         "192.168.1.20:5555      offline transport_id:3\r\n"
         "192.168.1.21:5555      unauthorized transport_id:4\r\n"
         "192.168.1.22:5555      device product:panther model:Pixel_7 device:panther "
         "transport_id:5\r\n"
         "\r\n",
         List{{"192.168.1.22:5555", "Pixel_7"}}},
        {"USB serials and emulators are not wireless",
         "List of devices attached\n"
         "R58M123ABC             device usb:1-1 product:beyond1 model:SM_G973F device:beyond1 "
         "transport_id:2\n"
         "emulator-5554          device product:sdk_gphone64 model:sdk_gphone64 "
         "transport_id:6\n",
         List{}},
        {"mDNS transport kept exactly as printed",
         "adb-R58M123ABC-XyZ12a._adb-tls-connect._tcp device product:beyond1 "
         "model:SM_G973F device:beyond1 transport_id:7\n",
         List{{"adb-R58M123ABC-XyZ12a._adb-tls-connect._tcp", "SM_G973F"}}},
        {"mDNS spelling with .local. and capitals still counts",
         "ADB-X._ADB-TLS-CONNECT._TCP.local. device model:A_B\n",
         List{{"ADB-X._ADB-TLS-CONNECT._TCP.local.", "A_B"}}},
        {"pairing service name is no transport",
         "adb-x._adb-tls-pairing._tcp device model:A\n", List{}},
        {"no model word: Android",
         "10.0.0.7:37513\tdevice\n[fe80::1]:5555 device transport_id:9\n",
         List{{"10.0.0.7:37513", "Android"}, {"[fe80::1]:5555", "Android"}}},
        {"first model word wins, empty model stays empty",
         "10.0.0.7:1 device model:First model:Second\n10.0.0.8:1 device model:\n",
         List{{"10.0.0.7:1", "First"}, {"10.0.0.8:1", ""}}},
        {"state must be exactly device",
         "10.0.0.7:1 Device model:A\n10.0.0.8:1 devices model:B\n10.0.0.9:1\n", List{}},
        {"host names are not addresses", "phone.lan:5555 device model:A\n", List{}},
        {"order kept",
         "10.0.0.9:1 device model:C\n10.0.0.7:1 device model:A\n",
         List{{"10.0.0.9:1", "C"}, {"10.0.0.7:1", "A"}}},
        {"a renamed mDNS instance keeps the space in its serial",
         "List of devices attached\n"
         "adb-R5CT30XXXXX-AbCdEf (2)._adb-tls-connect._tcp device product:dm1qxxx "
         "model:SM_S911B device:dm1q transport_id:3\n"
         "adb-R5CT30YYYYY-GhIjKl (2)._adb-tls-connect._tcp offline transport_id:4\n",
         List{{"adb-R5CT30XXXXX-AbCdEf (2)._adb-tls-connect._tcp", "SM_S911B"}}},
        {"only an mDNS name may hold a space",
         "10.0.0.7 :5555 device model:A\nR58M 123 device model:B\n"
         "adb-x (2)._adb-tls-pairing._tcp device model:C\n",
         List{}},
        {"the state word stands on its own",
         "adb-device-1 (2)._adb-tls-connect._tcp   device model:A\n"
         "10.0.0.7:1 offline device:x\n",
         List{{"adb-device-1 (2)._adb-tls-connect._tcp", "A"}}},
        {"nothing at all", "", List{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseDeviceList(c.output), c.devices);
    }
}

} // namespace
} // namespace lumatra
