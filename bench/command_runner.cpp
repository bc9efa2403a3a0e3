// OURS: CommandExecution::run of `adb devices -l` against the running private
// server, awaited in a flow on the event loop as the app runs its commands.
// REF: a bare posix_spawn + waitpid of the same command with the same
// environment. Interleaved within the one flow, medians.
#include "BareSpawn.h"
#include "Comparison.h"
#include "RealAdbFolder.h"
#include "support/base/EventLoopWait.h"
#include "tools/adb/ADBTools.h"
#include "tools/process/CommandExecution.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace lumatra;
using namespace std::chrono_literals;

namespace {

struct Command {
    QString adb;
    QStringList arguments;
    Environment environment;
};

Task<double> timeOurs(const Command& command)
{
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = co_await CommandExecution::run(
        command.adb, command.arguments, command.environment, std::nullopt, 15s);
    if (result.status != 0)
        std::fprintf(stderr, "command_runner: adb devices -l failed\n");
    co_return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double timeReference(const bench::BareSpawn& reference)
{
    return bench::millisecondsOf([&] {
        if (reference.run() != 0)
            std::fprintf(stderr, "command_runner: reference adb devices -l failed\n");
    });
}

// Warms both paths (page cache, the server's first answer), then takes
// `runs` samples of each, alternating which goes first.
Task<void> measure(const Command& command, const bench::BareSpawn& reference, int runs,
                   bench::Comparison& comparison)
{
    co_await timeOurs(command);
    timeReference(reference);
    for (int i = 0; i < runs; ++i) {
        if (i % 2) {
            comparison.addOurs(co_await timeOurs(command));
            comparison.addReference(timeReference(reference));
        } else {
            comparison.addReference(timeReference(reference));
            comparison.addOurs(co_await timeOurs(command));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int runs = 200;

    bench::RealAdbFolder lab;
    ADBTools& tools = lab.tools;
    const auto started = testing::runToEnd(tools.ensureServer(), 10s);
    if (!started || !started->succeeded()) {
        std::fprintf(stderr, "command_runner: the private adb server did not start\n");
        return 1;
    }
    const Command command{tools.adb(), {QStringLiteral("devices"), QStringLiteral("-l")},
                          tools.environment(*tools.port())};
    const bench::BareSpawn reference(command.adb, command.arguments, command.environment);

    // The loop waits for nothing but the commands (no polling tick), as the
    // app's does; the single-shot timer only bounds the run.
    bench::Comparison comparison("command_runner");
    QEventLoop loop;
    bool finished = false;
    auto run = Operation<void>::start(measure(command, reference, runs, comparison),
                                      [&](const Outcome<void>& outcome) {
                                          finished = outcome.succeeded();
                                          loop.quit();
                                      });
    QTimer::singleShot(5min, &loop, &QEventLoop::quit);
    loop.exec();
    tools.stop();
    if (!finished) {
        std::fprintf(stderr, "command_runner: the measuring flow did not finish\n");
        return 1;
    }
    comparison.report();
    return 0;
}
