// OURS: ensureServer from Stopped until it returns (the server answers).
// REF: the time a bare loop running `adb devices` back to back, with no wait
// between, needs to see a freshly launched server answer. The adb key in
// $HOME/.android is warm for both.
#include "BareSpawn.h"
#include "Comparison.h"
#include "RealAdbFolder.h"
#include "support/base/EventLoopWait.h"
#include "tools/adb/ADBTools.h"
#include "tools/process/LoopbackPort.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

using namespace lumatra;
using namespace std::chrono_literals;

namespace {

bool serverGone(const ADBTools& tools) { return tools.server() == nullptr; }

double ours(ADBTools& tools)
{
    double elapsed = bench::millisecondsOf([&] {
        auto outcome = testing::runToEnd(tools.ensureServer(), 10s);
        if (!outcome || !outcome->succeeded())
            std::fprintf(stderr, "server_start: ensureServer failed\n");
    });
    const pid_t pid = tools.server() ? tools.server()->pid() : -1;
    tools.stop();
    // The next run starts from a machine without our server.
    testing::waitUntil([&] { return serverGone(tools) && (pid < 0 || ::kill(pid, 0) != 0); }, 5s);
    return elapsed;
}

double reference(const ADBTools& tools)
{
    const quint16 port = freeLoopbackPort().value_or(0);
    const Environment environment = tools.environment(port);
    const QStringList serverArguments{QStringLiteral("-L"), QStringLiteral("tcp:%1").arg(port),
                                      QStringLiteral("server"), QStringLiteral("nodaemon")};
    const QStringList probe{QStringLiteral("devices")};
    const bench::BareSpawn server(tools.adb(), serverArguments, environment);
    const bench::BareSpawn client(tools.adb(), probe, environment);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = server.launchDetached();
    const auto limit = start + 5s;
    while (client.run() != 0 && std::chrono::steady_clock::now() < limit) {
    }
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Both sides are bimodal (a first probe lands before the server listens,
    // or after): enough runs that the medians do not flip between the modes.
    constexpr int runs = 40;

    bench::RealAdbFolder lab;
    ADBTools& tools = lab.tools;

    ours(tools); // creates the adb key, so every measured run finds it warm
    bench::Comparison comparison("server_start");
    comparison.interleave(
        runs, [&] { return ours(tools); }, [&] { return reference(tools); });
    comparison.report();
    return 0;
}
