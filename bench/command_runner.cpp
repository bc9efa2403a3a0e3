// OURS: CommandExecution::run of `adb devices -l` against the running private
// server. REF: a bare posix_spawn + waitpid of the same command with the same
// environment. Interleaved, medians.
#include "BareSpawn.h"
#include "Comparison.h"
#include "RealAdbFolder.h"
#include "support/base/EventLoopWait.h"
#include "tools/adb/ADBTools.h"
#include "tools/process/CommandExecution.h"

#include <QCoreApplication>

#include <cstdio>

using namespace lumatra;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int runs = 60;

    bench::RealAdbFolder lab;
    ADBTools& tools = lab.tools;
    const auto started = testing::runToEnd(tools.ensureServer(), std::chrono::seconds(10));
    if (!started || !started->succeeded()) {
        std::fprintf(stderr, "command_runner: the private adb server did not start\n");
        return 1;
    }
    const QStringList arguments{QStringLiteral("devices"), QStringLiteral("-l")};
    const Environment environment = tools.environment(*tools.port());
    const bench::BareSpawn reference(tools.adb(), arguments, environment);

    auto ours = [&] {
        auto outcome = testing::runToEnd(CommandExecution::run(
            tools.adb(), arguments, environment, std::nullopt, std::chrono::seconds(15)));
        if (!outcome || outcome->get().status != 0)
            std::fprintf(stderr, "command_runner: adb devices -l failed\n");
    };
    auto bare = [&] {
        if (reference.run() != 0)
            std::fprintf(stderr, "command_runner: reference adb devices -l failed\n");
    };

    // Warm both paths (page cache, the server's first answer).
    ours();
    bare();
    bench::Comparison comparison("command_runner");
    comparison.interleave(
        runs, [&] { return bench::millisecondsOf(ours); }, [&] { return bench::millisecondsOf(bare); });
    tools.stop();
    comparison.report();
    return 0;
}
