// The private adb server, run by ADBTools with Debian's real adb (or the fake
// one where adb cannot misbehave on demand) against the fake phone.

#include "async/Cancelled.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/RealAdbTest.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/process/AppFolder.h"
#include "support/process/ProcessScan.h"
#include "tools/adb/ADBTools.h"
#include "tools/adb/MirrorError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::AppFolder;
using testing::failureOf;
using testing::FakePhone;
using testing::outcomeOf;
using testing::waitUntil;
namespace fakePhone = testing::fakePhone;

template <typename T>
std::optional<MirrorError::Case> mirrorErrorOf(const Outcome<T>& outcome)
{
    const auto error = failureOf<MirrorError>(outcome);
    return error ? std::optional(error->value()) : std::nullopt;
}

// The fake adb as a server that does what `behaviour` says, and as a client
// that cannot reach it (exit 1), as the real client would fail.
QJsonObject fakeServer(const std::pair<QString, QJsonValue>& behaviour)
{
    const QJsonObject server{{QStringLiteral("match"), QJsonArray{QStringLiteral("-L")}},
                             {behaviour.first, behaviour.second}};
    return {{QStringLiteral("rules"), QJsonArray{server}},
            {QStringLiteral("default"), QJsonObject{{QStringLiteral("exit"), 1}}}};
}

// The runs of adb that started a server, as opposed to the probes and
// commands run against one.
bool isServerLaunch(const QJsonObject& record)
{
    return record[QStringLiteral("argv")].toArray().first().toString() == QStringLiteral("-L");
}

qsizetype serverLaunches(const QList<QJsonObject>& records)
{
    return std::count_if(records.begin(), records.end(), isServerLaunch);
}

struct Started {
    std::optional<Outcome<void>> outcome;
    Operation<void> operation;
};

// Starts ensureServer as an operation of its own, as two controller flows would.
void startEnsureServer(ADBTools& tools, Started& started)
{
    started.operation = Operation<void>::start(
        tools.ensureServer(), [&started](const Outcome<void>& o) { started.outcome.emplace(o); });
}

// Tools whose first chosen port another process takes (listens on) before
// adb can.
class PortTakenFirst : public ADBTools {
public:
    using ADBTools::ADBTools;
    ~PortTakenFirst() override
    {
        if (occupant_ >= 0)
            ::close(occupant_);
    }
    std::optional<quint16> taken;

protected:
    std::optional<quint16> choosePort() override
    {
        const auto port = ADBTools::choosePort();
        if (port && !taken) {
            occupant_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(*port);
            if (::bind(occupant_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(occupant_, 1) == 0)
                taken = port;
        }
        return port;
    }

private:
    int occupant_ = -1;
};

class PrivateServer : public testing::RealAdbTest {
protected:
    bool responsive(const WirelessDevice& device)
    {
        auto outcome = outcomeOf(tools.isResponsive(device));
        return outcome.succeeded() && outcome.get();
    }
};

TEST_F(PrivateServer, ConcurrentCallersShareOneServer)
{
    Started first, second;
    startEnsureServer(tools, first);
    startEnsureServer(tools, second);
    ASSERT_TRUE(waitUntil([&] { return first.outcome && second.outcome; }, 20s));
    EXPECT_TRUE(first.outcome->succeeded());
    EXPECT_TRUE(second.outcome->succeeded());

    ASSERT_TRUE(tools.server() && tools.port());
    EXPECT_EQ(folder.toolProcesses(), QList<pid_t>{tools.server()->pid()});
    EXPECT_FALSE(tools.isStartingUp());
    EXPECT_EQ(adb({QStringLiteral("devices")}).status, 0);
    // Once it runs, later callers return at once on the same server.
    const pid_t pid = tools.server()->pid();
    EXPECT_TRUE(outcomeOf(tools.ensureServer()).succeeded());
    EXPECT_EQ(tools.server()->pid(), pid);
}

TEST_F(PrivateServer, KilledServerFailsCommandsUntilTheNextStart)
{
    testing::LogCapture log;
    ASSERT_TRUE(outcomeOf(tools.ensureServer()).succeeded());
    const pid_t pid = tools.server()->pid();
    const quint16 port = *tools.port();

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return tools.server()->exit().has_value(); }));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("lumatra.connection"),
                             QStringLiteral("Private ADB server terminated by signal 9")));

    const QStringList devices{QStringLiteral("devices")};
    EXPECT_EQ(mirrorErrorOf(outcomeOf(tools.command(devices, std::nullopt, 5s))),
              MirrorError::adbUnavailable);
    EXPECT_FALSE(responsive({QStringLiteral("127.0.0.1:16001"), QStringLiteral("Phone")}));

    ASSERT_TRUE(outcomeOf(tools.ensureServer()).succeeded());
    EXPECT_NE(tools.server()->pid(), pid);
    EXPECT_NE(*tools.port(), port);
    EXPECT_EQ(adb(devices).status, 0);
}

TEST_F(PrivateServer, ServerThatExitsAtOnceLeavesToolsStopped)
{
    testing::LogCapture log;
    folder.useFake(QStringLiteral("adb"), fakeServer({QStringLiteral("exit"), 3}));

    // Well inside the 4 s a silent server is given: the exit itself is noticed.
    const auto outcome = outcomeOf(tools.ensureServer(), 3s);
    EXPECT_EQ(mirrorErrorOf(outcome), MirrorError::adbUnavailable);
    EXPECT_FALSE(tools.server());
    EXPECT_FALSE(tools.port());
    EXPECT_FALSE(tools.isStartingUp());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("lumatra.connection"),
                             QStringLiteral("Private ADB server exited with status 3")));
    EXPECT_EQ(serverLaunches(folder.records(QStringLiteral("adb"))), 2)
        << "started once more, and only once";
}

TEST_F(PrivateServer, PortTakenBeforeAdbListensIsTriedOnceMoreOnAFreshPort)
{
    PortTakenFirst raced(folder.path(), nullptr, Clock::system(), folder.environment());
    EXPECT_TRUE(outcomeOf(raced.ensureServer()).succeeded());
    ASSERT_TRUE(raced.taken && raced.port());
    EXPECT_NE(*raced.port(), *raced.taken);
    EXPECT_EQ(folder.toolProcesses(), QList<pid_t>{raced.server()->pid()});
    raced.stop();
}

TEST_F(PrivateServer, StopDuringAStartUpFailsItsWaiter)
{
    folder.useFake(QStringLiteral("adb"), fakeServer({QStringLiteral("hang"), true}));
    Started waiting;
    startEnsureServer(tools, waiting);
    ASSERT_TRUE(waitUntil([&] { return tools.isStartingUp(); }, 5s));

    tools.stop();
    ASSERT_TRUE(waitUntil([&] { return waiting.outcome.has_value(); }, 5s));
    // A failure the caller shows, not a cancellation it would swallow.
    EXPECT_EQ(mirrorErrorOf(*waiting.outcome), MirrorError::adbUnavailable);
    EXPECT_FALSE(tools.isStartingUp());
    EXPECT_FALSE(tools.server());
}

TEST_F(PrivateServer, SilentServerIsGivenUpAndEnded)
{
    folder.useFake(QStringLiteral("adb"), fakeServer({QStringLiteral("hang"), true}));

    const auto startedAt = Clock::system().now();
    const auto outcome = outcomeOf(tools.ensureServer(), 15s);
    EXPECT_EQ(mirrorErrorOf(outcome), MirrorError::adbUnavailable);
    EXPECT_GE(Clock::system().now() - startedAt, 4s);
    EXPECT_FALSE(tools.server());
    EXPECT_FALSE(tools.port());

    const auto records = folder.records(QStringLiteral("adb"));
    // The probe that follows the launch at once may be recorded first.
    const auto server = std::find_if(records.begin(), records.end(), isServerLaunch);
    ASSERT_NE(server, records.end());
    const pid_t pid = (*server)[QStringLiteral("pid")].toInt();
    EXPECT_TRUE(waitUntil([&] { return !testing::isAlive(pid); }, 5s));
    EXPECT_EQ(serverLaunches(records), 1);
}

TEST_F(PrivateServer, CancelledWaiterLeavesTheStartUpToTheOther)
{
    Started first, second;
    startEnsureServer(tools, first);
    startEnsureServer(tools, second);
    ASSERT_TRUE(waitUntil([&] { return tools.isStartingUp(); }, 5s));
    // The first caller launched the server; it gives up, the start-up goes on.
    first.operation.cancel();
    ASSERT_TRUE(waitUntil([&] { return first.outcome && second.outcome; }, 20s));
    EXPECT_TRUE(failureOf<Cancelled>(*first.outcome));
    EXPECT_TRUE(second.outcome->succeeded());
    ASSERT_TRUE(tools.server());
    EXPECT_TRUE(tools.server()->isRunning());
    EXPECT_EQ(folder.toolProcesses(), QList<pid_t>{tools.server()->pid()});
}

TEST_F(PrivateServer, PhoneIsResponsiveOnlyWhileItAnswers)
{
    FakePhone phone;
    phone.start();
    connect(phone);
    ASSERT_FALSE(HasFailure());
    const WirelessDevice device{phone.address(), fakePhone::model};

    EXPECT_TRUE(responsive(device));
    EXPECT_EQ(phone.shellCommands().last(), QStringLiteral("true"));

    // A frozen phone hangs adb shell; the 3 s time-out ends it.
    phone.freeze(true);
    EXPECT_FALSE(responsive(device));
    phone.freeze(false);
    EXPECT_TRUE(responsive(device));

    phone.dropOff();
    EXPECT_FALSE(responsive(device));
}

TEST_F(PrivateServer, StopLeavesNoAdbProcessBehind)
{
    FakePhone phone;
    phone.start();
    connect(phone);
    ASSERT_FALSE(HasFailure());
    const pid_t server = tools.server()->pid();

    tools.stop();
    EXPECT_FALSE(tools.server());
    EXPECT_FALSE(tools.port());
    EXPECT_TRUE(waitUntil([&] { return folder.toolProcesses().isEmpty(); }, 10s));
    EXPECT_FALSE(testing::isAlive(server));
    tools.stop(); // and again, on a stopped object
    EXPECT_FALSE(tools.server());
}

TEST(PrivateServerTools, MissingOrUnusableToolLaunchesNothing)
{
    const struct {
        const char* name;
        std::function<void(AppFolder&)> spoil;
    } cases[] = {
        {"adb missing", [](AppFolder& f) { f.remove(QStringLiteral("adb")); }},
        {"adb not executable", [](AppFolder& f) { f.makeNotExecutable(QStringLiteral("adb")); }},
        {"scrcpy missing", [](AppFolder& f) { f.remove(QStringLiteral("scrcpy")); }},
        {"scrcpy not executable",
         [](AppFolder& f) { f.makeNotExecutable(QStringLiteral("scrcpy")); }},
        {"scrcpy-server missing", [](AppFolder& f) { f.remove(QStringLiteral("scrcpy-server")); }},
        {"scrcpy-server a folder",
         [](AppFolder& f) {
             f.remove(QStringLiteral("scrcpy-server"));
             QDir().mkdir(f.toolPath(QStringLiteral("scrcpy-server")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder folder;
        c.spoil(folder);
        ADBTools tools(folder.path(), nullptr, Clock::system(), folder.environment());
        EXPECT_EQ(mirrorErrorOf(outcomeOf(tools.ensureServer())), MirrorError::toolsMissing);
        EXPECT_FALSE(tools.server());
        EXPECT_FALSE(tools.port());
        EXPECT_TRUE(folder.records(QStringLiteral("adb")).isEmpty());
        EXPECT_TRUE(folder.records(QStringLiteral("scrcpy")).isEmpty());
    }
}

} // namespace
} // namespace lumatra
