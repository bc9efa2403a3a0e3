// The mirror launch: ADBTools starting the fake scrcpy against a private
// server run by Debian's real adb, and the mirror session placing it on the
// displays given by the test.

#include "controller/ControllerState.h"
#include "controller/MirrorSession.h"
#include "controller/Preferences.h"
#include "controller/RememberedPhoneStore.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/PhoneConnection.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/process/AppFolder.h"
#include "support/process/ProcessScan.h"
#include "tools/adb/ADBTools.h"
#include "tools/adb/MirrorError.h"
#include "tools/mirror/MirrorWindowPlacement.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::AppFolder;
using testing::waitUntil;
namespace fakePhone = testing::fakePhone;

const WirelessDevice device{QStringLiteral("192.0.2.7:40123"), QStringLiteral("Pixel 8")};
// The option words of a launch in a plain window.
const QStringList inWindow = MirroringOptions{false, false, false, false, false}.arguments();

const DisplayRecord panel{1, true, true, {0, 0, 1920, 1080}};
const DisplayRecord monitorA{0xa, false, false, {1920, 0, 2560, 1440}};
const DisplayRecord monitorB{0xb, false, false, {4480, 0, 1920, 1080}};

QStringList argumentsOf(const QJsonObject& record)
{
    QStringList arguments;
    for (const auto& value : record.value(QLatin1String("argv")).toArray())
        arguments.push_back(value.toString());
    return arguments;
}

class MirrorLaunch : public ::testing::Test {
protected:
    void SetUp() override { folder.useRealAdb(); }

    void TearDown() override
    {
        session.stop();
        mirror.reset();
        tools.stop();
        EXPECT_TRUE(waitUntil([&] { return folder.toolProcesses().isEmpty(); }, 10s))
            << "a tool outlived the test";
    }

    bool serverStarted()
    {
        const auto outcome = testing::runToEnd(tools.ensureServer(), 20s);
        return outcome && outcome->succeeded();
    }

    // Launches into `mirror`; each end of it is appended to `exits`.
    void launch(const QStringList& options, const WirelessDevice& target = device)
    {
        mirror = tools.startMirror(target, options, [this](MirrorExit exit) {
            exits.push_back(exit);
        });
    }

    // The session launches, on an external display or in a window, and
    // waits until that run has ended.
    void launchToEnd(bool external)
    {
        const auto before = endings.size();
        preferences.setPreferExternalDisplay(external);
        session.launch(device, false);
        ASSERT_TRUE(waitUntil([&] { return endings.size() > before; }));
    }

    // Launches with the fake scrcpy doing `behaviour` and returns how it ended.
    std::optional<MirrorExit> runMirror(const QJsonObject& behaviour)
    {
        folder.useFake(QStringLiteral("scrcpy"), behaviour);
        exits.clear();
        launch(inWindow);
        if (!waitUntil([&] { return !exits.isEmpty(); }, 10s))
            return std::nullopt;
        return exits.front();
    }

    std::optional<MirrorError::Case> launchFailure(bool external)
    {
        preferences.setPreferExternalDisplay(external);
        try {
            session.launch(device, false);
        } catch (const MirrorError& error) {
            return error.value();
        }
        return std::nullopt;
    }

    AppFolder folder;
    DisplayLayout displays{{panel}, QPoint(10, 10)};
    ADBTools tools{folder.path(), nullptr, Clock::system(), folder.environment()};
    std::unique_ptr<MirrorProcess> mirror;
    QList<MirrorExit> exits;

    QTemporaryDir settingsFolder;
    SettingsFile settings{settingsFolder.filePath(QStringLiteral("Lumatra.conf"))};
    ControllerState state{[](ControllerState::Property) {}};
    Preferences preferences{settings, {QStringLiteral("en")}};
    RememberedPhoneStore store{settings};
    QList<MirrorSession::Next> endings;
    MirrorSession session{{tools, Clock::system(), state, preferences, store,
                           [this] { return displays; },
                           [this](MirrorSession::Next next) { endings.push_back(next); }}};
};

TEST_F(MirrorLaunch, RunsScrcpyAgainstThePrivateServer)
{
    testing::FakePhone phone;
    phone.start();
    const auto connected = testing::runToEnd(testing::connectPhone(tools, phone.address()), 20s);
    ASSERT_TRUE(connected && connected->succeeded() && connected->get());
    // The fake runs `$ADB -s SERIAL shell true` and exits 2 when that fails.
    folder.useFake(QStringLiteral("scrcpy"), {{QStringLiteral("runAdbShell"), true}});
    displays = {{panel, monitorA}, QPoint(10, 10)};

    preferences.setPreferExternalDisplay(true);
    preferences.setUsePhysicalKeyboard(false);
    session.launch({phone.address(), fakePhone::model}, false);
    ASSERT_TRUE(waitUntil([&] { return !endings.isEmpty(); }, 15s));
    EXPECT_EQ(endings, QList{MirrorSession::Next::close}) << "it did not end with status 0";
    EXPECT_FALSE(state.lastMirrorExit());
    EXPECT_TRUE(phone.shellCommands().contains(QStringLiteral("true")));

    const auto records = folder.records(QStringLiteral("scrcpy"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(argumentsOf(records[0]),
              (QStringList{"--serial", phone.address(), "--window-title",
                           QStringLiteral("Lumatra · ") + fakePhone::model, "--keyboard=sdk",
                           "--no-audio", "--window-x=1962", "--window-y=68",
                           "--window-height=900"}));

    Environment expected = tools.environment(*tools.port());
    expected.insert(QStringLiteral("ADB"), folder.toolPath(QStringLiteral("adb")));
    expected.insert(QStringLiteral("SCRCPY_SERVER_PATH"),
                    folder.toolPath(QStringLiteral("scrcpy-server")));
    expected.insert(QStringLiteral("SCRCPY_ICON_PATH"),
                    folder.path() + QStringLiteral("/share/lumatra/icon.png"));
    expected.insert(QStringLiteral("SCRCPY_ICON_DIR"),
                    folder.path() + QStringLiteral("/share/lumatra"));
    expected.insert(QStringLiteral("SDL_MAC_BACKGROUND_APP"), QStringLiteral("1"));
    expected.insert(QStringLiteral("SDL_WINDOW_ACTIVATE_WHEN_SHOWN"), QStringLiteral("0"));
    expected.insert(QStringLiteral("SDL_WINDOW_ACTIVATE_WHEN_RAISED"), QStringLiteral("0"));
    Environment recorded;
    const auto env = records[0].value(QLatin1String("env")).toObject();
    for (auto it = env.begin(); it != env.end(); ++it)
        recorded.insert(it.key(), it.value().toString());
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(recorded.value(QStringLiteral("ADB_SERVER_SOCKET")),
              QStringLiteral("tcp:127.0.0.1:%1").arg(*tools.port()));
}

TEST_F(MirrorLaunch, InAWaylandSessionGoesThroughXwaylandOrLeavesThePositionOut)
{
    struct Case {
        const char* label;
        Environment session;
        const char* driver;
        bool positioned;
    };
    const Case cases[] = {
        {"with Xwayland",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         "x11",
         true},
        {"without Xwayland",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         "wayland",
         false},
    };
    const QStringList placed = inWindow + MirrorWindowPlacement::arguments(monitorA);
    folder.useFake(QStringLiteral("scrcpy"), {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Environment inherited = folder.environment();
        inherited.remove(QStringLiteral("DISPLAY"));
        inherited.remove(QStringLiteral("SDL_VIDEODRIVER"));
        inherited.insert(c.session);
        ADBTools inSession{folder.path(), nullptr, Clock::system(), inherited};
        const auto started = testing::runToEnd(inSession.ensureServer(), 20s);
        ASSERT_TRUE(started && started->succeeded());
        testing::LogCapture log;
        for (int run = 0; run < 2; ++run) {
            bool ended = false;
            auto process = inSession.startMirror(device, placed, [&](MirrorExit) { ended = true; });
            ASSERT_TRUE(waitUntil([&] { return ended; }, 10s));
        }
        const auto records = folder.records(QStringLiteral("scrcpy"));
        ASSERT_GE(records.size(), 2);
        const QJsonObject last = records.back();
        EXPECT_EQ(
            last.value(QLatin1String("env")).toObject().value(QLatin1String("SDL_VIDEODRIVER")),
            QLatin1String(c.driver));
        const QStringList words = argumentsOf(last);
        EXPECT_EQ(words.contains(QStringLiteral("--window-x=1962")), c.positioned);
        EXPECT_EQ(words.contains(QStringLiteral("--window-y=68")), c.positioned);
        EXPECT_TRUE(words.contains(QStringLiteral("--window-height=900")));
        int said = 0;
        for (const auto& entry : log.entries())
            said += entry.message.startsWith(QLatin1String("Mirror window position left"));
        EXPECT_EQ(said, c.positioned ? 0 : 1) << "said once, on the first launch";
        inSession.stop();
    }
}

TEST_F(MirrorLaunch, ReportsHowScrcpyEnded)
{
    ASSERT_TRUE(serverStarted());
    struct Case {
        const char* label;
        QJsonObject behaviour;
        qint32 code;
        const char* reason;
        std::optional<int> signal = std::nullopt;
    };
    // The diagnosis itself is tested on plain values; here: that the real
    // process's status, signal and standard error reach it.
    const Case cases[] = {
        {"status 2, nothing said", {{"exit", 2}}, 2, MirrorExit::disconnected},
        {"said on standard error",
         {{"exit", 1}, {"stderr", "ERROR: Device disconnected\n"}},
         1,
         MirrorExit::disconnected},
        {"killed", {{"signal", SIGKILL}}, 128 + SIGKILL, MirrorExit::unknown, SIGKILL},
        {"interrupted", {{"signal", SIGINT}}, 128 + SIGINT, MirrorExit::unknown, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto exit = runMirror(c.behaviour);
        ASSERT_TRUE(exit) << "no end reported";
        EXPECT_EQ(exit->code, c.code);
        EXPECT_EQ(exit->reason, QLatin1String(c.reason));
        EXPECT_EQ(exit->signal, c.signal);
        EXPECT_EQ(exits.size(), 1);
    }
}

TEST_F(MirrorLaunch, KeepsOnlyTheLastBytesOfStandardError)
{
    ASSERT_TRUE(serverStarted());
    // "codec" opens the text that ends the stream: it is kept exactly when the
    // text fits in the tail. A megabyte would block a child that is not read.
    const auto textOf = [](qsizetype length) {
        return QStringLiteral("codec") + QString(length - 5, QLatin1Char('x'));
    };
    struct Case {
        qsizetype total;
        qsizetype text;
        const char* reason;
    };
    const Case cases[] = {
        {20000, 8192, MirrorExit::codec},
        {20000, 8193, MirrorExit::unknown},
        {1 << 20, 8192, MirrorExit::codec},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        SCOPED_TRACE(c.text);
        const auto exit = runMirror({{"stderrBytes", c.total - c.text},
                                     {"stderr", textOf(c.text)}, {"exit", 1}});
        ASSERT_TRUE(exit) << "no end reported";
        EXPECT_EQ(exit->reason, QLatin1String(c.reason));
    }
}

TEST_F(MirrorLaunch, TerminateEndsItAndStillReports)
{
    ASSERT_TRUE(serverStarted());
    folder.useFake(QStringLiteral("scrcpy"), {{"hang", true}});
    launch(inWindow);
    ASSERT_TRUE(waitUntil([&] { return !folder.records(QStringLiteral("scrcpy")).isEmpty(); }));
    EXPECT_TRUE(mirror->isRunning());

    mirror->terminate();
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList{MirrorExit::bySignal(SIGTERM, {})});
    EXPECT_FALSE(mirror->isRunning());
}

TEST_F(MirrorLaunch, NoScrcpyOutlivesItsOwner)
{
    ASSERT_TRUE(serverStarted());
    // Even one that ignores the polite request.
    folder.useFake(QStringLiteral("scrcpy"), {{"hang", true}, {"ignoreTerm", true}});
    launch(inWindow);
    ASSERT_TRUE(waitUntil([&] { return !folder.records(QStringLiteral("scrcpy")).isEmpty(); }));
    const pid_t pid = mirror->pid();
    ASSERT_TRUE(testing::isAlive(pid));

    mirror.reset();
    EXPECT_TRUE(waitUntil([&] { return !testing::isAlive(pid); }, 10s));
    EXPECT_TRUE(exits.isEmpty()) << "reported to an owner that is gone";
}

TEST_F(MirrorLaunch, ReturnsToTheDisplayItWasOn)
{
    ASSERT_TRUE(serverStarted());
    const auto windowX = [&] {
        const auto records = folder.records(QStringLiteral("scrcpy"));
        const auto arguments = records.isEmpty() ? QStringList() : argumentsOf(records.back());
        const auto found = arguments.filter(QStringLiteral("--window-x="));
        return found.isEmpty() ? QString() : found.front();
    };
    EXPECT_FALSE(session.mirrorDisplayStillAvailable());

    displays = {{panel, monitorA, monitorB}, QPoint(2000, 10)};
    launchToEnd(true);
    EXPECT_EQ(windowX(), QStringLiteral("--window-x=1962"));
    EXPECT_EQ(session.lastExternalDisplay(), monitorA.number);

    // Restarted with the pointer on the other monitor: back where it was.
    displays.pointer = QPoint(5000, 10);
    launchToEnd(true);
    EXPECT_EQ(windowX(), QStringLiteral("--window-x=1962"));
    EXPECT_TRUE(session.mirrorDisplayStillAvailable());

    // A launch in a plain window leaves the remembered display alone.
    launchToEnd(false);
    EXPECT_EQ(windowX(), QString());
    EXPECT_EQ(session.lastExternalDisplay(), monitorA.number);

    displays.displays = {panel, monitorB};
    EXPECT_FALSE(session.mirrorDisplayStillAvailable());
    launchToEnd(true);
    EXPECT_EQ(windowX(), QStringLiteral("--window-x=4522"));
    EXPECT_EQ(session.lastExternalDisplay(), monitorB.number);
    EXPECT_TRUE(session.mirrorDisplayStillAvailable());
}

TEST_F(MirrorLaunch, FailuresLaunchNothing)
{
    const auto launched = [&] { return folder.records(QStringLiteral("scrcpy")).size(); };

    EXPECT_EQ(launchFailure(false), MirrorError::adbUnavailable) << "server never started";
    ASSERT_TRUE(serverStarted());
    tools.stop();
    EXPECT_EQ(launchFailure(false), MirrorError::adbUnavailable) << "server stopped";
    ASSERT_TRUE(serverStarted());

    EXPECT_EQ(launchFailure(true), MirrorError::secondaryDisplayUnavailable);
    displays = {{panel, monitorA}, QPoint(10, 10)};
    launchToEnd(true);
    displays = {{panel}, std::nullopt};
    EXPECT_EQ(launchFailure(true), MirrorError::secondaryDisplayUnavailable);
    EXPECT_EQ(session.lastExternalDisplay(), monitorA.number) << "changed by a failed launch";
    EXPECT_EQ(launched(), 1);

    folder.makeNotExecutable(QStringLiteral("scrcpy"));
    EXPECT_EQ(launchFailure(false), MirrorError::mirrorFailed) << "not executable";
    folder.remove(QStringLiteral("scrcpy"));
    EXPECT_EQ(launchFailure(false), MirrorError::mirrorFailed) << "missing";
    EXPECT_EQ(launched(), 1);
}

} // namespace
} // namespace lumatra
