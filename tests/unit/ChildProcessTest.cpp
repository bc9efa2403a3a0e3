#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "support/process/ProcessScan.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/ToolEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <vector>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::AppFolder;
using testing::waitUntil;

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

// A child holds nothing of the app but its three streams, and leads a process
// group of its own (a terminal's Ctrl-C goes to the app's group only).
TEST(ChildProcess, StartsWithOnlyItsStreamsInAGroupOfItsOwn)
{
    // A descriptor a library might leave open without close-on-exec.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    const QStringList arguments{
        QStringLiteral("-c"),
        QStringLiteral("if [ -e /proc/$$/fd/%1 ]; then echo open; else echo closed; fi; "
                       "ps -o pgid= -p $$")
            .arg(leaked)};
    QByteArray output;
    ChildProcess child({QStringLiteral("/bin/sh"), arguments, toolEnvironment({}, 1, true),
                        ChildProcess::Input::null, ChildProcess::Output::merged});
    child.setOutputHandler([&](const QByteArray& bytes) { output += bytes; });
    ASSERT_TRUE(waitUntil([&] { return child.exit().has_value(); }));
    ::close(leaked);

    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << output.toStdString();
    EXPECT_EQ(lines[0], "closed") << "descriptor " << leaked << " was inherited";
    EXPECT_EQ(lines[1].trimmed().toInt(), child.pid());
}

// The fake tool as two children of the child-owner app, started as
// "... first" and "... second"; closing the owner's input makes it end by
// `how`: "quit" (a normal quit) or "crash" (SIGKILL).
struct OwnedChildren {
    OwnedChildren(const char* how, const QJsonObject& behaviour)
    {
        folder.useFake(QStringLiteral("adb"), behaviour);
        const QStringList arguments{QString::fromLatin1(how),
                                    folder.toolPath(QStringLiteral("adb"))};
        owner.emplace(ChildProcess::Launch{QStringLiteral(LUMATRA_CHILD_OWNER), arguments,
                                           folder.environment(), ChildProcess::Input::pipe});
    }

    // The children's pids, once both have started: their SIGTERM handling is
    // in place before they are recorded.
    QList<pid_t> started() const
    {
        QList<pid_t> pids;
        if (!waitUntil([&] { return folder.records(QStringLiteral("adb")).size() == 2; }))
            return pids;
        for (const QJsonObject& record : folder.records(QStringLiteral("adb")))
            pids << record.value(QLatin1String("pid")).toInt();
        return pids;
    }

    bool end()
    {
        owner->closeInput();
        return waitUntil([&] { return owner->exit().has_value(); });
    }

    AppFolder folder;
    std::optional<ChildProcess> owner;
};

// At a normal quit every child is asked to end and given time to clean up:
// the one its owner destroyed on the way out as much as the one nobody did.
TEST(ChildProcess, ChildrenGetTheirGraceWhenTheAppQuits)
{
    QTemporaryDir proofs;
    const auto rule = [&](const char* which) {
        return QJsonObject{
            {QStringLiteral("match"), QJsonArray{QString::fromLatin1(which)}},
            {QStringLiteral("hang"), true},
            {QStringLiteral("exitOnTerm"), 0},
            {QStringLiteral("termCleanupMs"), 300},
            {QStringLiteral("termCleanupFile"), proofs.filePath(QString::fromLatin1(which))}};
    };
    OwnedChildren app("quit",
                      {{QStringLiteral("rules"), QJsonArray{rule("first"), rule("second")}}});
    ASSERT_EQ(app.started().size(), 2);

    ASSERT_TRUE(app.end());
    EXPECT_EQ(app.owner->exit(), (ProcessExit{ProcessExit::exited, 0}));
    EXPECT_TRUE(QFile::exists(proofs.filePath(QStringLiteral("first"))))
        << "the destroyed child was killed during its clean-up";
    EXPECT_TRUE(QFile::exists(proofs.filePath(QStringLiteral("second"))))
        << "the child nobody ended was killed during its clean-up";
}

// A crashed app cannot clean up: the kernel kills its children, even those
// that ignore SIGTERM.
TEST(ChildProcess, ChildrenDieWithACrashedApp)
{
    OwnedChildren app("crash",
                      {{QStringLiteral("hang"), true}, {QStringLiteral("ignoreTerm"), true}});
    const QList<pid_t> children = app.started();
    ASSERT_EQ(children.size(), 2);

    ASSERT_TRUE(app.end());
    EXPECT_EQ(app.owner->exit(), (ProcessExit{ProcessExit::signalled, SIGKILL}));
    for (pid_t pid : children) {
        EXPECT_TRUE(waitUntil([&] { return !testing::isAlive(pid); }, 5s))
            << pid << " outlived its crashed owner";
        ::kill(pid, SIGKILL);
    }
}

// With every descriptor in use the grace timer needs none if the clock's one
// timerfd is open already, and cannot be armed if not: either way ending a
// child must not throw (a destructor would abort the app) but kill it, after
// the grace or at once.
TEST(ChildProcess, EndingAChildWithoutFreeDescriptorsStillKillsIt)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks need free descriptors (UBSan probes memory
    // through a pipe), so they would report the test rather than the code.
    GTEST_SKIP() << "needs free descriptors for the sanitizers' own checks";
#endif
    AppFolder folder;
    folder.useFake(QStringLiteral("adb"),
                   {{QStringLiteral("hang"), true}, {QStringLiteral("ignoreTerm"), true}});
    const ChildProcess::Launch launch{
        folder.toolPath(QStringLiteral("adb")), {}, folder.environment()};
    ChildProcess terminated(launch);
    auto destroyed = std::make_unique<ChildProcess>(launch);
    const pid_t destroyedPid = destroyed->pid();
    ASSERT_TRUE(waitUntil([&] { return folder.records(QStringLiteral("adb")).size() == 2; }));

    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit lowered = limit;
    lowered.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    const int exhausted = errno;
    EXPECT_NO_THROW(terminated.terminate());
    EXPECT_NO_THROW(destroyed.reset());
    for (int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_EQ(exhausted, EMFILE);

    ASSERT_TRUE(waitUntil([&] { return terminated.exit().has_value(); }));
    EXPECT_EQ(terminated.exit(), (ProcessExit{ProcessExit::signalled, SIGKILL}));
    EXPECT_TRUE(waitUntil([&] { return !testing::isAlive(destroyedPid); }));
}

// The output handler may destroy the child it listens to (the handler's own
// captures stay valid until it returns: run under ASan to see the difference).
TEST(ChildProcess, OutputHandlerMayDestroyItsChild)
{
    AppFolder folder;
    folder.useFake(QStringLiteral("adb"), {{QStringLiteral("stdout"), QStringLiteral("hello")},
                                           {QStringLiteral("hang"), true}});
    auto child =
        std::make_unique<ChildProcess>(ChildProcess::Launch{folder.toolPath(QStringLiteral("adb")),
                                                            {},
                                                            folder.environment(),
                                                            ChildProcess::Input::null,
                                                            ChildProcess::Output::merged});
    const pid_t pid = child->pid();
    const std::string capture(256, 'x');
    std::string seen;
    child->setOutputHandler([&child, &seen, capture](const QByteArray&) {
        child.reset();
        seen = capture;
    });
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::string(256, 'x'));
    EXPECT_TRUE(waitUntil([&] { return !testing::isAlive(pid); }));
}

// The parent-death signal belongs to the spawning thread: a child started on
// another thread would die with it. That is refused loudly in every build.
TEST(ChildProcessDeathTest, StartingAChildOffTheMainThreadEndsTheApp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto startOnAThread = [] {
        std::thread([] { ChildProcess child({QStringLiteral("/bin/true"), {}, {}}); }).join();
    };
    EXPECT_DEATH(startOnAThread(), "main thread only");
}

} // namespace
} // namespace lumatra
