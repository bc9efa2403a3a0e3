#include "support/EventLoopWait.h"
#include "support/ProcessScan.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#ifdef LUMATRA_TEST_WIDGETS
#include <QApplication>
#endif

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
#ifdef LUMATRA_TEST_WIDGETS
    // Widgets draw off screen unless a test binary brings its own display;
    // the session bus stays out of reach so no test talks to the user's desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(runtime.filePath(QStringLiteral("no-bus"))));
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoChildLeftBehind);
    return RUN_ALL_TESTS();
}
