// OURS: CommandExecution::run of `adb devices -l` against the running private
// server. REF: a bare posix_spawn + waitpid of the same command with the same
// environment. Interleaved, medians.
#include "BareSpawn.h"
#include "Comparison.h"
#include "support/AppFolder.h"
#include "support/EventLoopWait.h"
#include "tools/ADBTools.h"
#include "tools/CommandExecution.h"

#include <QCoreApplication>

#include <cstdio>

using namespace lumatra;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int runs = 60;

    testing::AppFolder folder;
    folder.useRealAdb();
    folder.useFake(QStringLiteral("scrcpy"), {});
    ADBTools tools(folder.path(), true, Clock::system(), folder.environment());
    if (!testing::runToEnd(tools.ensureServer(), std::chrono::seconds(10))) {
        std::fprintf(stderr, "command_runner: the private adb server did not start\n");
        return 1;
    }
    const QStringList arguments{QStringLiteral("devices"), QStringLiteral("-l")};
    const Environment environment = tools.environment(*tools.port());
    const bench::BareSpawn reference(tools.adb(), arguments, environment);

    auto ours = [&] {
        auto outcome = testing::runToEnd(
            CommandExecution::run(tools.adb(), arguments, environment, std::nullopt, 15));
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
    for (int i = 0; i < runs; ++i) {
        if (i % 2) {
            comparison.addOurs(bench::millisecondsOf(ours));
            comparison.addReference(bench::millisecondsOf(bare));
        } else {
            comparison.addReference(bench::millisecondsOf(bare));
            comparison.addOurs(bench::millisecondsOf(ours));
        }
    }
    tools.stop();
    comparison.report();
    return 0;
}
