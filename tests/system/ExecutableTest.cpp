#include "support/base/EventLoopWait.h"
#include "support/process/AppHome.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/ToolEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

// Whether the process has `signal` in its blocked mask (/proc/PID/status SigBlk).
bool blocks(pid_t pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

class Executable : public ::testing::Test {
protected:
    Environment environment() const { return home_.environment(); }

    testing::AppHome home_;
};

TEST_F(Executable, PrintsItsVersion)
{
    const QStringList arguments{QStringLiteral("--version")};
    auto outcome = testing::runToEnd(CommandExecution::run(
        QStringLiteral(LUMATRA_EXECUTABLE), arguments, environment(), std::nullopt, 10s));
    ASSERT_TRUE(outcome);
    const CommandResult result = outcome->get();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.startsWith(QStringLiteral("lumatra "))) << result.output.toStdString();
}

TEST_F(Executable, EndsCleanlyOnTerminationSignals)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ChildProcess app({QStringLiteral(LUMATRA_EXECUTABLE), {}, environment(),
                          ChildProcess::Input::null, ChildProcess::Output::merged});
        QByteArray output;
        app.setOutputHandler([&](const QByteArray& bytes) { output += bytes; });
        // Once the signal is blocked it is queued for the event loop, never fatal.
        ASSERT_TRUE(testing::waitUntil([&] { return blocks(app.pid(), signal); }, 10s));
        ::kill(app.pid(), signal);
        ASSERT_TRUE(testing::waitUntil([&] { return app.exit().has_value(); }, 10s));
        EXPECT_EQ(*app.exit(), (ProcessExit{ProcessExit::exited, 0})) << output.toStdString();
    }
}

// Without a display the app cannot start, unless Qt takes the platform the
// command line names.
TEST_F(Executable, HandsQtsOwnOptionsToQt)
{
    Environment noDisplay = environment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        noDisplay.remove(QLatin1String(name));
    ChildProcess app({QStringLiteral(LUMATRA_EXECUTABLE),
                      {QStringLiteral("-platform"), QStringLiteral("offscreen")},
                      noDisplay,
                      ChildProcess::Input::null,
                      ChildProcess::Output::merged});
    QByteArray output;
    app.setOutputHandler([&](const QByteArray& bytes) { output += bytes; });
    ASSERT_TRUE(testing::waitUntil([&] { return blocks(app.pid(), SIGTERM); }, 10s));
    ::kill(app.pid(), SIGTERM);
    ASSERT_TRUE(testing::waitUntil([&] { return app.exit().has_value(); }, 10s));
    EXPECT_EQ(*app.exit(), (ProcessExit{ProcessExit::exited, 0})) << output.toStdString();
}

} // namespace
} // namespace lumatra
