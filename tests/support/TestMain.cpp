#include "support/EventLoopWait.h"
#include "support/ProcessScan.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// No test may leave a child process behind: after each one, its children
// (zombies included, so every end was also reaped) must be gone within a bound.
class NoChildLeftBehind : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (lumatra::testing::waitUntil(
                [] { return lumatra::testing::childrenOf(::getpid()).isEmpty(); }, 10s))
            return;
        QStringList pids;
        for (pid_t pid : lumatra::testing::childrenOf(::getpid()))
            pids << QString::number(pid);
        ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                      << " left child processes behind: " << pids.join(u' ').toStdString();
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoChildLeftBehind);
    return RUN_ALL_TESTS();
}
