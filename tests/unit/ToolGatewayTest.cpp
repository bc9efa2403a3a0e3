// Whatever reaches adb as an argument or as input is checked by the tool
// layer itself: nothing runs for an address that is not numeric or a code
// that is not six digits.

#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "tools/adb/ADBTools.h"
#include "tools/adb/MirrorError.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using testing::failureOf;
using testing::runToEnd;

TEST(ToolGateway, RefusesUnsafeInputBeforeAnythingRuns)
{
    struct Case {
        const char* address;
        const char* code; // none: a connect
        MirrorError expected;
    };
    const Case cases[] = {
        {"-a", "123456", MirrorError::invalidAddress},
        {"--help", nullptr, MirrorError::invalidAddress},
        {"phone.local:37000", "123456", MirrorError::invalidAddress},
        {"10.0.0.2:37000", "123456\n999999", MirrorError::invalidCode},
        {"10.0.0.2:37000", "12345", MirrorError::invalidCode},
        {"10.0.0.2:37000", "12a456", MirrorError::invalidCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        testing::AppFolder folder;
        ADBTools tools(folder.path(), nullptr, Clock::system(), folder.environment());
        auto outcome = c.code ? runToEnd([&]() -> Task<void> {
            co_await tools.pair(QString::fromLatin1(c.address), QString::fromLatin1(c.code));
        }())
                              : runToEnd(tools.connect(QString::fromLatin1(c.address)));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(failureOf<MirrorError>(*outcome), c.expected);
        EXPECT_TRUE(folder.records(QStringLiteral("adb")).isEmpty()) << "adb ran";
        EXPECT_FALSE(tools.server());
    }
}

} // namespace
} // namespace lumatra
