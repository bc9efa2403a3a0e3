#include "RealAdbTest.h"

#include "PhoneConnection.h"
#include "support/base/EventLoopWait.h"

namespace lumatra::testing {

using namespace std::chrono_literals;

void RealAdbTest::SetUp() { folder.useRealAdb(); }

void RealAdbTest::TearDown()
{
    tools.stop();
    EXPECT_TRUE(waitUntil([&] { return folder.toolProcesses().isEmpty(); }, 10s))
        << "a tool outlived the test";
}

CommandResult RealAdbTest::adb(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    auto outcome = outcomeOf(tools.command(arguments, std::nullopt, timeout));
    if (!outcome.succeeded()) {
        ADD_FAILURE() << "adb " << qPrintable(arguments.join(QLatin1Char(' '))) << " failed";
        return {-1, {}};
    }
    return outcome.get();
}

void RealAdbTest::connect(const FakePhone& phone)
{
    const auto connected = outcomeOf(connectPhone(tools, phone.address()));
    EXPECT_TRUE(connected.succeeded() && connected.get())
        << "the server did not take " << qPrintable(phone.address());
}

} // namespace lumatra::testing
