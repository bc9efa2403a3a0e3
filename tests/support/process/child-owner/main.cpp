// A small app that owns children the way Lumatra does, for the tests of what
// happens to them when the app ends: `child-owner quit|crash PROGRAM ARG...`
// starts PROGRAM twice, as "PROGRAM ARG... first" (owned by main, destroyed
// as main returns) and "PROGRAM ARG... second" (never destroyed). Once a line
// (or end of file) arrives on standard input it quits normally, or with
// "crash" kills itself with SIGKILL.

#include "async/FdWatch.h"
#include "tools/process/ChildProcess.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace lumatra;

// The child nobody destroys, reachable to the end so that a leak checker
// does not count it: it is forgotten on purpose, not lost.
ChildProcess* forgotten = nullptr;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: child-owner quit|crash PROGRAM [ARG...]\n");
        return 2;
    }
    const bool crash = std::strcmp(argv[1], "crash") == 0;
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    auto launch = [&](const char* which) {
        return ChildProcess::Launch{QString::fromLocal8Bit(argv[2]),
                                    arguments + QStringList{QString::fromLatin1(which)},
                                    {}};
    };
    ChildProcess first(launch("first"));
    forgotten = new ChildProcess(launch("second"));

    const FdWatch input = watchFd(STDIN_FILENO, QSocketNotifier::Read, [crash] {
        if (crash)
            ::raise(SIGKILL);
        QCoreApplication::quit();
    });
    return app.exec();
}
