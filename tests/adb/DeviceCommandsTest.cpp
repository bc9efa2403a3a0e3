// Device queries and connection commands of ADBTools with Debian's real adb
// against fake phones on loopback.

#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/RealAdbTest.h"
#include "support/base/EventLoopWait.h"
#include "tools/adb/ADBTools.h"
#include "tools/adb/MirrorError.h"
#include "tools/process/CommandFailure.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::failureOf;
using testing::outcomeOf;
using testing::FakePhone;
using testing::waitUntil;
namespace fakePhone = testing::fakePhone;

class DeviceCommands : public testing::RealAdbTest {
protected:
    void SetUp() override
    {
        RealAdbTest::SetUp();
        phone.start();
    }

    QList<WirelessDevice> devices()
    {
        auto outcome = outcomeOf(tools.devices());
        if (!outcome.succeeded()) {
            ADD_FAILURE() << "devices failed";
            return {};
        }
        return outcome.get();
    }

    WirelessDevice device() const { return {phone.address(), fakePhone::listedModel}; }

    FakePhone phone;
};

TEST_F(DeviceCommands, DevicesListsConnectedPhonesAndSkipsOfflineOnes)
{
    FakePhone leaving(fakePhone::otherSerial, fakePhone::otherModel);
    leaving.start();
    connect(phone);
    connect(leaving);
    EXPECT_EQ(devices().size(), 2);

    leaving.dropOff();
    // adb keeps an offline device listed; only its state changes.
    const QList<WirelessDevice> expected{device()};
    EXPECT_TRUE(waitUntil([&] { return devices() == expected; }, 10s));
}

TEST_F(DeviceCommands, PropertyReadsValuesAndGivesNoneForUnknown)
{
    const auto property = [&](const QString& name) {
        auto outcome = outcomeOf(tools.property(name, device()));
        EXPECT_TRUE(outcome.succeeded()) << "property never fails";
        return outcome.succeeded() ? outcome.get() : std::nullopt;
    };
    phone.setProperty(QStringLiteral("ro.product.model"), QStringLiteral("unknown"));
    // Before any server runs, property neither starts one nor fails.
    EXPECT_EQ(property(QStringLiteral("ro.serialno")), std::nullopt);
    EXPECT_FALSE(tools.server());

    connect(phone);
    EXPECT_EQ(property(QStringLiteral("ro.serialno")), fakePhone::serial);
    EXPECT_EQ(property(QStringLiteral("ro.product.model")), std::nullopt) << "\"unknown\\n\"";
    EXPECT_EQ(property(QStringLiteral("ro.no.such.property")), std::nullopt) << "empty";

    phone.setShellResult(QStringLiteral("getprop ro.serialno"), fakePhone::serial + u'\n', 1);
    EXPECT_EQ(property(QStringLiteral("ro.serialno")), std::nullopt) << "non-zero status";
}

TEST_F(DeviceCommands, ConnectSucceedsAgainWhenConnectedAndFailsOnAClosedPort)
{
    for (const char* round : {"connected to", "already connected to"}) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(outcomeOf(tools.connect(phone.address())).succeeded());
    }

    FakePhone gone;
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(gone.start());
    gone.dropOff();
    EXPECT_EQ(failureOf<MirrorError>(outcomeOf(tools.connect(closed))),
              MirrorError(MirrorError::connectFailed));
}

TEST_F(DeviceCommands, ConnectToAFrozenPhoneEndsWithItsTimeOut)
{
    phone.freeze(true);
    // adb itself would wait 10 s for the silent phone.
    EXPECT_EQ(failureOf<CommandFailure>(outcomeOf(tools.connect(phone.address(), 1s), 8s)),
              CommandFailure(CommandFailure::timedOut));
}

// What the health check does with a transport that stopped answering.
TEST_F(DeviceCommands, ReconnectOfADeadTransportLeavesThePhoneListedOnceItAnswers)
{
    // Without a server there is nothing to reconnect, and nothing fails.
    EXPECT_TRUE(outcomeOf(tools.reconnect(device())).succeeded());
    EXPECT_FALSE(tools.server());

    connect(phone);
    const QList<WirelessDevice> listed{device()};
    const auto answers = [&] {
        const auto responsive = outcomeOf(tools.isResponsive(device()));
        return responsive.succeeded() && responsive.get();
    };
    // Gone from the listing: the server has seen the phone go offline.
    const auto leave = [&] {
        phone.dropOff();
        ASSERT_TRUE(waitUntil([&] { return devices().isEmpty(); }));
    };
    const struct {
        const char* label;
        std::function<void()> die;
        std::function<void()> answerAgain; // after the reconnect
    } cases[] = {
        {"away, back on its port later", leave, [&] { phone.comeBack(); }},
        {"away and back before the reconnect",
         [&] {
             leave();
             phone.comeBack();
         },
         [] {}},
        {"frozen, thawed later", [&] { phone.freeze(true); }, [&] { phone.freeze(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(waitUntil([&] { return devices() == listed && answers(); }));
        c.die();
        EXPECT_TRUE(outcomeOf(tools.reconnect(device()), 10s).succeeded());
        c.answerAgain();
        // The server's own retry of an offline transport comes within 10 s.
        EXPECT_TRUE(waitUntil([&] { return devices() == listed && answers(); }, 20s));
    }
}

TEST_F(DeviceCommands, OpenKeyboardSettingsTrustsOnlyAStatusOkLine)
{
    const QString command = QStringLiteral("am start -W -a android.settings.INPUT_METHOD_SETTINGS");
    const auto opened = [&] {
        const auto outcome = outcomeOf(tools.openKeyboardSettings(device()));
        EXPECT_TRUE(outcome.succeeded()) << "openKeyboardSettings never fails";
        return outcome.succeeded() && outcome.get();
    };
    EXPECT_FALSE(opened()) << "no server: false, and none is started";
    EXPECT_FALSE(tools.server());

    connect(phone);
    const struct {
        const char* label;
        const char* output;
        int exitCode;
        bool opened;
    } cases[] = {
        {"started",
         "Starting: Intent { act=android.settings.INPUT_METHOD_SETTINGS }\r\n"
         "Status: ok\r\nLaunchState: WARM\r\nComplete\r\n",
         0, true},
        {"timed out on the phone", "Status: timeout\r\nComplete\r\n", 0, false},
        {"am failed", "Status: ok\r\n", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        phone.setShellResult(command, QString::fromLatin1(c.output), c.exitCode);
        EXPECT_EQ(opened(), c.opened);
    }
    EXPECT_EQ(phone.shellCommands().last(), command) << "the words reach the phone as one command";
}

} // namespace
} // namespace lumatra
