#include "async/Cancelled.h"
#include "async/ManualClock.h"
#include "async/Operation.h"
#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "support/process/ProcessScan.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/CommandFailure.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::AppFolder;
using testing::failureOf;
using testing::runToEnd;
using testing::waitUntil;

const QString shell = QStringLiteral("/bin/sh");
const Environment minimal{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};

// Children of the test, zombies included: a launched child shows here until
// it is reaped.
QList<pid_t> childProcesses() { return testing::childrenOf(::getpid()); }

bool isGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A bounded wait that runs no event: the call under test must not see the
// child's exit meanwhile.
bool pollWithoutEvents(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class CommandExecutionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([] { return childProcesses().empty(); }, 5s))
            << "a child of the test is left";
    }

    // The fake adb's pid once it runs (it records itself at start).
    pid_t runningFake()
    {
        if (!waitUntil([&] { return !folder.records(QStringLiteral("adb")).isEmpty(); }))
            return -1;
        return folder.records(QStringLiteral("adb"))
            .constFirst()
            .value(QLatin1String("pid"))
            .toInt();
    }

    Operation<CommandResult> startFake(std::chrono::milliseconds timeout, Clock& clock,
                                       std::optional<Outcome<CommandResult>>& outcome)
    {
        return Operation<CommandResult>::start(
            CommandExecution::run(adb(), {}, minimal, std::nullopt, timeout, clock),
            [&outcome](const Outcome<CommandResult>& o) { outcome.emplace(o); });
    }

    QString adb() const { return folder.toolPath(QStringLiteral("adb")); }

    AppFolder folder;
};

struct ResultCase {
    const char* name;
    QString program;
    QStringList arguments;
    Environment environment;
    std::optional<QString> input;
    int status;
    QString output;
};

TEST_F(CommandExecutionTest, ResultIsTheStatusAndEverythingPrinted)
{
    const QString big = QStringLiteral("가나\n").repeated(40000); // multi-byte chars across reads
    const QString megabyte(1 << 20, u'i');
    qputenv("LUMATRA_INHERITED_PROBE", "leaks");
    // clang-format off
    const ResultCase cases[] = {
        {"standard error only", shell, {"-c", "echo only on stderr >&2"}, minimal, {},
         0, "only on stderr\n"},
        {"one letter and status 1 is a result", shell, {"-c", "printf x; exit 1"}, minimal, {},
         1, "x"},
        {"both streams in the order written", shell,
         {"-c", "printf a; printf b >&2; printf c; printf d >&2"}, minimal, {},
         0, "abcd"},
        {"nothing trimmed", shell, {"-c", "printf '  spaced  \\n\\n'"}, minimal, {},
         0, "  spaced  \n\n"},
        {"invalid UTF-8 becomes U+FFFD", shell, {"-c", "printf 'ok \\377 ok'"}, minimal, {},
         0, QStringLiteral("ok \uFFFD ok")},
        {"output larger than a pipe, decoded whole", shell, {"-c", "yes 가나 | head -n 40000"},
         minimal, {},
         0, big},
        {"ended by signal 9: 128 + 9 as in a shell, never exit status 9", shell,
         {"-c", "printf early; kill -KILL $$"}, minimal, {},
         137, "early"},
        {"arguments passed exactly", shell, {"-c", "printf '[%s]' \"$@\"", "sh", "a b", "", "*"},
         minimal, {},
         0, "[a b][][*]"},
        {"the given environment and nothing else", QStringLiteral("/usr/bin/env"), {},
         {{"ONE", "1"}, {"TWO", "two words"}}, {},
         0, "ONE=1\nTWO=two words\n"},
        {"input written unchanged", shell, {"-c", "cat"}, minimal, QStringLiteral("123456"),
         0, "123456"},
        {"input larger than a pipe", shell, {"-c", "cat"}, minimal, megabyte,
         0, megabyte},
        {"no input: end-of-file at once", shell, {"-c", "cat; echo end"}, minimal, {},
         0, "end\n"},
        {"input to a child that never reads", shell, {"-c", "exec 0<&-; exit 3"}, minimal, megabyte,
         3, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A hang shows as a missing outcome rather than a time-out.
        auto outcome =
            runToEnd(CommandExecution::run(c.program, c.arguments, c.environment, c.input, 60s));
        ASSERT_TRUE(outcome) << "the call did not end";
        ASSERT_TRUE(outcome->succeeded());
        const CommandResult result = outcome->get();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output.size(), c.output.size());
        EXPECT_TRUE(result.output == c.output) << qPrintable(result.output.left(200));
    }
    qunsetenv("LUMATRA_INHERITED_PROBE");
}

TEST_F(CommandExecutionTest, LaunchFailureIsThePlatformError)
{
    folder.makeNotExecutable(QStringLiteral("scrcpy"));
    const struct {
        const char* name;
        QString program;
        int error;
    } cases[] = {
        {"missing", folder.path() + QStringLiteral("/no-such-tool"), ENOENT},
        {"not executable", folder.toolPath(QStringLiteral("scrcpy")), EACCES},
        {"a directory", folder.path(), EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = runToEnd(CommandExecution::run(c.program, {}, minimal, std::nullopt, 5s));
        ASSERT_TRUE(outcome);
        const auto error = failureOf<LaunchError>(*outcome);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code().value(), c.error);
    }
}

// Takes every free descriptor below a lowered limit, so the next pipe fails.
class NoFreeDescriptors {
public:
    NoFreeDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        rlimit low = saved_;
        low.rlim_cur = static_cast<rlim_t>(first) + 1;
        ::setrlimit(RLIMIT_NOFILE, &low);
        held_.push_back(first);
        for (int fd; (fd = ::fcntl(first, F_DUPFD_CLOEXEC, 0)) >= 0;)
            held_.push_back(fd);
    }
    ~NoFreeDescriptors()
    {
        for (int fd : held_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> held_;
};

TEST_F(CommandExecutionTest, InputPipeFailureLaunchesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers open pipes to check memory, so descriptors cannot run out";
#endif
    std::optional<Outcome<CommandResult>> outcome;
    {
        const NoFreeDescriptors exhausted;
        auto op = Operation<CommandResult>::start(
            CommandExecution::run(adb(), {}, minimal, QStringLiteral("123456\n"), 5s),
            [&](const Outcome<CommandResult>& o) { outcome.emplace(o); });
        // Posted events only: the flow runs and ends without any descriptor.
        for (int i = 0; i < 10 && !outcome; ++i)
            QCoreApplication::sendPostedEvents();
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(failureOf<CommandFailure>(*outcome), CommandFailure(CommandFailure::inputPipe));
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_TRUE(folder.records(QStringLiteral("adb")).isEmpty());
}

TEST_F(CommandExecutionTest, CallerCancelledBeforeLaunchStartsNothing)
{
    std::optional<Outcome<CommandResult>> outcome;
    ManualClock clock;
    auto op = startFake(5s, clock, outcome);
    op.cancel();
    // A launched child could only be reported through its pidfd, which posted
    // events never look at: an outcome here means nothing was launched.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(failureOf<Cancelled>(*outcome));
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no time-out was armed";
}

TEST_F(CommandExecutionTest, TimeOutTerminatesTheChild)
{
    folder.useFake(QStringLiteral("adb"), {{"hang", true}});
    std::optional<Outcome<CommandResult>> outcome;
    auto op = startFake(1s, Clock::system(), outcome);
    const pid_t child = runningFake();
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 5s));
    EXPECT_EQ(failureOf<CommandFailure>(*outcome), CommandFailure(CommandFailure::timedOut));
    EXPECT_TRUE(isGone(child));
}

// The steps run back to back: the terminated child cannot be reaped before
// the event loop runs, so each later interruption meets a running call.
TEST_F(CommandExecutionTest, FirstInterruptionDecides)
{
    enum class Step { cancel, timeOut };
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool cancelled;
    } cases[] = {
        {"cancelled twice, then timed out", {Step::cancel, Step::cancel, Step::timeOut}, true},
        {"timed out, then cancelled", {Step::timeOut, Step::cancel}, false},
    };
    folder.useFake(QStringLiteral("adb"), {{"hang", true}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        std::optional<Outcome<CommandResult>> outcome;
        auto op = startFake(1s, clock, outcome);
        const pid_t child = runningFake();
        ASSERT_GT(child, 0);
        for (Step step : c.steps) {
            if (step == Step::cancel)
                op.cancel();
            else
                clock.advance(1s);
        }
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 5s));
        if (c.cancelled)
            EXPECT_TRUE(failureOf<Cancelled>(*outcome));
        else
            EXPECT_EQ(failureOf<CommandFailure>(*outcome),
                      CommandFailure(CommandFailure::timedOut));
        EXPECT_TRUE(isGone(child));
        QFile::remove(folder.path() + QStringLiteral("/adb.record.jsonl"));
    }
}

TEST_F(CommandExecutionTest, ChildIgnoringTheTerminationRequestIsKilledAfterTheGrace)
{
    folder.useFake(QStringLiteral("adb"), {{"hang", true}, {"ignoreTerm", true}});
    std::optional<Outcome<CommandResult>> outcome;
    auto op = startFake(60s, Clock::system(), outcome);
    const pid_t child = runningFake();
    ASSERT_GT(child, 0);
    op.cancel();
    ASSERT_TRUE(
        waitUntil([&] { return outcome.has_value(); }, ChildProcess::terminationGrace + 5s));
    EXPECT_TRUE(failureOf<Cancelled>(*outcome));
    EXPECT_TRUE(isGone(child));
}

TEST_F(CommandExecutionTest, TimeOutBeforeTheResultIsTakenWinsOverANormalExit)
{
    ManualClock clock;
    std::optional<Outcome<CommandResult>> outcome;
    auto op = startFake(1s, clock, outcome);
    QCoreApplication::sendPostedEvents(); // the flow launches the child
    pid_t child = -1;
    ASSERT_TRUE(pollWithoutEvents([&] {
        const auto records = folder.records(QStringLiteral("adb"));
        if (!records.isEmpty())
            child = records.constFirst().value(QLatin1String("pid")).toInt();
        return child > 0;
    }));
    ASSERT_TRUE(pollWithoutEvents([&] {
        const auto stat = testing::processStatus(child);
        return stat && stat->state == 'Z';
    })) << "the child exited on its own";
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 5s));
    EXPECT_EQ(failureOf<CommandFailure>(*outcome), CommandFailure(CommandFailure::timedOut));
}

TEST_F(CommandExecutionTest, DroppedCallStillEndsItsChild)
{
    folder.useFake(QStringLiteral("adb"), {{"hang", true}});
    std::optional<Outcome<CommandResult>> outcome;
    auto op = startFake(60s, Clock::system(), outcome);
    const pid_t child = runningFake();
    ASSERT_GT(child, 0);
    op.reset();
    EXPECT_TRUE(waitUntil([&] { return isGone(child); }, 5s));
    EXPECT_FALSE(outcome);
}

} // namespace
} // namespace lumatra
