#include "async/Cancelled.h"
#include "async/Clock.h"
#include "async/FdWatch.h"
#include "async/MainThread.h"
#include "async/ManualClock.h"
#include "async/Operation.h"
#include "async/OperationAbandoned.h"
#include "support/base/EventLoopWait.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/ToolEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::failureOf;
using testing::runToEnd;
using testing::waitUntil;

Task<int> answer() { co_return 42; }

Task<int> failing()
{
    throw std::runtime_error("broken");
    co_return 0;
}

Task<int> sum()
{
    const int a = co_await answer();
    const int b = co_await answer();
    co_return a + b;
}

TEST(AsyncRuntime, TasksHandBackValuesAndFailures)
{
    EXPECT_EQ(runToEnd(sum())->get(), 84);
    auto broken = runToEnd(failing());
    ASSERT_TRUE(broken);
    EXPECT_THROW(broken->get(), std::runtime_error);
}

Task<void> sleepFor(Clock& clock, Clock::Duration duration) { co_await clock.sleep(duration); }

TEST(AsyncRuntime, CancelledSleepEndsAtOnce)
{
    bool ended = false;
    std::optional<Outcome<void>> outcome;
    auto op = Operation<void>::start(sleepFor(Clock::system(), 60s),
                                     [&](const Outcome<void>& o) { outcome.emplace(o); });
    QCoreApplication::sendPostedEvents();
    op.cancel();
    ended = waitUntil([&] { return outcome.has_value(); }, 2s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(failureOf<Cancelled>(*outcome));
}

TEST(AsyncRuntime, SystemClockSleepWakesAfterItsDuration)
{
    auto& clock = Clock::system();
    const auto start = clock.now();
    auto outcome = runToEnd(sleepFor(clock, 30ms), 5s);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_GE(clock.now() - start, 30ms);
}

size_t openDescriptors()
{
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// The system clock's timers share one timerfd: they fire in deadline order
// (in scheduling order at the same deadline), one cancelled before or by
// another's callback never fires, and one a callback schedules for the past
// fires next.
TEST(AsyncRuntime, SystemClockTimersFireInDeadlineOrderOnOneDescriptor)
{
    auto& clock = Clock::system();
    clock.schedule(clock.now() + 1h, [] {}).reset(); // the shared descriptor exists
    const size_t descriptors = openDescriptors();
    const auto start = clock.now();
    std::vector<int> fired;
    std::unique_ptr<Clock::Timer> fromCallback;
    auto late = clock.schedule(start + 60ms, [&] { fired.push_back(60); });
    auto last = clock.schedule(start + 80ms, [&] { fired.push_back(80); });
    auto early = clock.schedule(start + 20ms, [&] {
        fired.push_back(20);
        fromCallback = clock.schedule(clock.now() - 1ms, [&] { fired.push_back(21); });
    });
    auto cancelled = clock.schedule(start + 10ms, [&] { fired.push_back(10); });
    auto first = clock.schedule(start + 40ms, [&] {
        fired.push_back(40);
        late.reset();
    });
    auto second = clock.schedule(start + 40ms, [&] { fired.push_back(41); });
    std::vector<std::unique_ptr<Clock::Timer>> many;
    for (int i = 0; i < 50; ++i)
        many.push_back(clock.schedule(start + 1h + std::chrono::seconds(i), [] {}));
    EXPECT_EQ(openDescriptors(), descriptors) << "no descriptor per timer";
    cancelled.reset();

    ASSERT_TRUE(waitUntil([&] { return fired.size() == 5; }, 5s));
    EXPECT_EQ(fired, (std::vector<int>{20, 21, 40, 41, 80}));
    EXPECT_GE(clock.now() - start, 80ms);
}

Task<void> waitThenNote(std::optional<Settle<void>>& settle, std::vector<std::string>& events)
{
    co_await suspendUntil<void>([&](Settle<void> s) {
        settle.emplace(s);
        return 0;
    });
    events.push_back("resumed");
}

// A flow woken from a watched descriptor's callback goes on once that
// callback has returned (never inside it), before the event loop turns again:
// work posted meanwhile waits for the next turn.
TEST(AsyncRuntime, FlowWokenByAWatchedDescriptorGoesOnRightAfterTheCallback)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::optional<Settle<void>> settle;
    std::vector<std::string> events;
    auto op = Operation<void>::start(waitThenNote(settle, events));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(settle);

    FdWatch watch = watchFd(fds[0], QSocketNotifier::Read, [&] {
        char byte = 0;
        EXPECT_EQ(::read(fds[0], &byte, 1), 1);
        MainThread::post([&] { events.push_back("posted"); });
        settle->succeed();
        watch.reset(); // its own watch, released from its callback
        events.push_back("callback returned");
    });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"callback returned", "resumed", "posted"}));
    EXPECT_TRUE(op.isFinished());
    ::close(fds[0]);
    ::close(fds[1]);
}

// A retry loop as the recovery code has it: every second for 90 seconds.
Task<int> retryEverySecond(ManualClock& clock, std::vector<Clock::Duration>& wakeups)
{
    const auto start = clock.now();
    int rounds = 0;
    while (clock.now() - start < 90s) {
        co_await clock.sleep(1s);
        wakeups.push_back(clock.now() - start);
        ++rounds;
    }
    co_return rounds;
}

TEST(AsyncRuntime, ManualClockRunsLongWaitsInstantlyAndExactly)
{
    ManualClock clock;
    std::vector<Clock::Duration> wakeups;
    std::optional<Outcome<int>> outcome;
    auto op = Operation<int>::start(retryEverySecond(clock, wakeups),
                                    [&](const Outcome<int>& o) { outcome.emplace(o); });
    clock.advance(89500ms);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(wakeups.size(), 89u);
    clock.advance(500ms);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->get(), 90);
    for (size_t i = 0; i < wakeups.size(); ++i)
        EXPECT_EQ(wakeups[i], std::chrono::seconds(i + 1));
}

Task<void> noteTimeThenWait(ManualClock& clock, std::optional<Clock::TimePoint>& ranAt)
{
    ranAt = clock.now();
    co_await clock.sleep(1h);
}

Task<void> startAnotherAfterTwoSeconds(ManualClock& clock, Operation<void>& another,
                                       std::optional<Clock::TimePoint>& ranAt)
{
    co_await clock.sleep(2s);
    another = Operation<void>::start(noteTimeThenWait(clock, ranAt));
}

TEST(AsyncRuntime, ManualClockRunsAnOperationStartedByAWokenFlowAtThatInstant)
{
    ManualClock clock;
    Operation<void> second;
    std::optional<Clock::TimePoint> secondRan;
    auto first = Operation<void>::start(startAnotherAfterTwoSeconds(clock, second, secondRan));
    clock.advance(10s);
    EXPECT_EQ(secondRan, Clock::TimePoint(2s)) << "not at the next timer or the end of the advance";
}

Task<CommandResult> nestedCommand(QString script)
{
    const QStringList arguments{QStringLiteral("-c"), script};
    co_return co_await CommandExecution::run(QStringLiteral("/bin/sh"), arguments,
                                             toolEnvironment({}, 1, true), std::nullopt, 60s);
}

Task<CommandResult> twoLevelsDown(QString script) { co_return co_await nestedCommand(script); }

TEST(AsyncRuntime, CancellationFollowsTheFlowIntoAnAwaitedChild)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    std::optional<Outcome<CommandResult>> outcome;
    auto op = Operation<CommandResult>::start(
        twoLevelsDown(QStringLiteral("echo $$ > %1; exec sleep 30").arg(pidFile)),
        [&](const Outcome<CommandResult>& o) { outcome.emplace(o); });
    ASSERT_TRUE(waitUntil([&] { return QFile(pidFile).size() > 0; }));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = file.readAll().trimmed().toInt();

    op.cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 5s));
    EXPECT_TRUE(failureOf<Cancelled>(*outcome));
    EXPECT_NE(::kill(child, 0), 0) << "the child must be gone once the call ended";
}

Task<void> waitFor(const Operation<int>& op, std::vector<int>& seen)
{
    seen.push_back(co_await op.outcome());
}

Task<int> answerLater(Clock& clock)
{
    co_await clock.sleep(10s);
    co_return 7;
}

TEST(AsyncRuntime, WaitersShareAnOutcomeAndACancelledWaiterLeavesTheOperationRunning)
{
    ManualClock clock;
    auto op = Operation<int>::start(answerLater(clock));
    std::vector<int> seen;
    std::optional<Outcome<void>> first, second;
    auto a = Operation<void>::start(waitFor(op, seen), [&](auto& o) { first.emplace(o); });
    auto b = Operation<void>::start(waitFor(op, seen), [&](auto& o) { second.emplace(o); });
    QCoreApplication::sendPostedEvents();

    a.cancel();
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(failureOf<Cancelled>(*first));
    EXPECT_FALSE(op.isFinished());

    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_TRUE(second->succeeded());
    EXPECT_EQ(seen, std::vector<int>{7});

    // A late waiter gets the stored outcome at once.
    std::optional<Outcome<void>> late;
    auto c = Operation<void>::start(waitFor(op, seen), [&](auto& o) { late.emplace(o); });
    ASSERT_TRUE(waitUntil([&] { return late.has_value(); }));
    EXPECT_EQ(seen, (std::vector<int>{7, 7}));
}

// Waiters were not cancelled themselves: an operation dropped or cancelled
// under them is a failure they must report, not a silent Cancelled.
TEST(AsyncRuntime, WaitersOfADroppedOrCancelledOperationAreToldItWasAbandoned)
{
    const struct {
        const char* name;
        std::function<void(Operation<int>&)> end;
    } cases[] = {
        {"dropped", [](Operation<int>& op) { op.reset(); }},
        {"cancelled", [](Operation<int>& op) { op.cancel(); }},
        {"retired", [](Operation<int>& op) { op.retire(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        std::optional<Outcome<int>> own;
        auto op = Operation<int>::start(answerLater(clock), [&](auto& o) { own.emplace(o); });
        std::vector<int> seen;
        std::optional<Outcome<void>> waiter;
        auto w = Operation<void>::start(waitFor(op, seen), [&](auto& o) { waiter.emplace(o); });
        QCoreApplication::sendPostedEvents();

        c.end(op);
        ASSERT_TRUE(waitUntil([&] { return waiter.has_value(); }));
        EXPECT_TRUE(failureOf<OperationAbandoned>(*waiter));
        if (own) { // its owner, who cancelled it, sees the cancellation
            EXPECT_TRUE(failureOf<Cancelled>(*own));
        }

        // A waiter that comes later is told the same.
        std::optional<Outcome<void>> late;
        auto l = Operation<void>::start(waitFor(op, seen), [&](auto& o) { late.emplace(o); });
        ASSERT_TRUE(waitUntil([&] { return late.has_value(); }));
        EXPECT_TRUE(failureOf<OperationAbandoned>(*late));
    }
}

// The work of a flow's current wait, winding down slowly when cancelled: its
// guard is destroyed only with the flow.
Task<void> windingDown(bool& destroyed)
{
    struct Guard {
        bool* destroyed;
        Guard(bool& flag)
            : destroyed(&flag)
        {
        }
        Guard(Guard&& other) noexcept
            : destroyed(std::exchange(other.destroyed, nullptr))
        {
        }
        ~Guard()
        {
            if (destroyed)
                *destroyed = true;
        }
        void cancel() {}
    };
    co_await suspendUntil<void>([&](Settle<void>) { return Guard(destroyed); });
}

// A retired flow is cancelled at once and let go of, even by itself, but
// destroyed only from the event loop, or with its Operation object.
TEST(AsyncRuntime, RetiredOperationUnwindsAndGoesFromTheEventLoop)
{
    ManualClock clock;
    Operation<void> op;
    bool unwound = false;
    auto retiresItself = [&]() -> Task<void> {
        op.retire();
        try {
            co_await clock.sleep(1s);
        } catch (const Cancelled&) {
            unwound = true;
        }
    };
    op = Operation<void>::start(retiresItself());
    ASSERT_TRUE(waitUntil([&] { return unwound; }));
    EXPECT_FALSE(op);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    for (const bool dropOwner : {false, true}) {
        SCOPED_TRACE(dropOwner ? "owner destroyed" : "event loop");
        bool destroyed = false;
        auto owner =
            std::make_unique<Operation<void>>(Operation<void>::start(windingDown(destroyed)));
        QCoreApplication::sendPostedEvents();
        owner->retire();
        EXPECT_FALSE(*owner) << "free for another operation";
        EXPECT_FALSE(destroyed) << "still winding down";
        if (dropOwner) {
            owner.reset();
            EXPECT_TRUE(destroyed);
        } else {
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(destroyed);
        }
    }
}

Task<void> touchAfterSleep(Clock& clock, bool& touched)
{
    co_await clock.sleep(1s);
    touched = true;
}

TEST(AsyncRuntime, DroppedOperationNeverResumes)
{
    ManualClock clock;
    bool touched = false;
    auto op = std::make_unique<Operation<void>>(
        Operation<void>::start(touchAfterSleep(clock, touched)));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(clock.pendingTimers(), 1u);

    op.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the flow's sleep went with it";
    clock.advance(5s);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(touched);
}

TEST(AsyncRuntime, FinishHandlerMayDropItsOwnOperation)
{
    ManualClock clock;
    std::optional<Operation<int>> op;
    int result = 0;
    op.emplace(Operation<int>::start(answerLater(clock), [&](const Outcome<int>& o) {
        result = o.get();
        op.reset();
    }));
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return !op.has_value(); }));
    EXPECT_EQ(result, 7);
}

} // namespace
} // namespace lumatra
