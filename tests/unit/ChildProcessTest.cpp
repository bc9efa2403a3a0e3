#include "support/EventLoopWait.h"
#include "tools/ChildProcess.h"
#include "tools/CommandExecution.h"
#include "tools/ToolEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

// With SIGCHLD ignored the kernel reaps children itself, so their status is
// gone; the end must still be reported and the call still end.
TEST(ChildProcess, ChildReapedBehindItsBackStillEnds)
{
    struct IgnoreChildSignals {
        IgnoreChildSignals() { previous = ::signal(SIGCHLD, SIG_IGN); }
        ~IgnoreChildSignals() { ::signal(SIGCHLD, previous); }
        sighandler_t previous;
    } ignore;

    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("exit 3")};
    auto outcome =
        testing::runToEnd(CommandExecution::run(QStringLiteral("/bin/sh"), arguments,
                                                toolEnvironment({}, 1, true), std::nullopt, 10s),
                          10s);
    ASSERT_TRUE(outcome) << "the call did not end";
    EXPECT_TRUE(outcome->succeeded());
}

} // namespace
} // namespace lumatra
