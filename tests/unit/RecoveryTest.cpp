// Bringing the mirror back after sleep, network loss, a missing display and a
// lost phone, on virtual time: every search pass is asserted at its instant.

#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/base/QtPrinting.h"
#include "support/controller/ControllerTest.h"
#include "tools/process/CommandFailure.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

const WirelessDevice pixel{QStringLiteral("10.0.0.7:40001"), QStringLiteral("Pixel 8")};
const QString serial = QStringLiteral("SERIAL-8");
const QString devicesCall = QStringLiteral("devices");

bool logged(const testing::LogCapture& log, const char* message)
{
    return log.contains(QtInfoMsg, QStringLiteral("lumatra.connection"), QLatin1String(message));
}

// A remembered phone, found by its serial number while adb lists it.
class RecoveryTest : public testing::ControllerTest {
protected:
    MirrorModel& remembered(const std::function<void(MirrorModel::Setup&)>& adjust = {})
    {
        storeSetting(QStringLiteral("lastDeviceIdentity"), serial);
        storeSetting(QStringLiteral("lastDeviceModel"), pixel.name);
        storeSetting(QStringLiteral("lastTransport"), pixel.transport);
        auto& m = model(adjust);
        tools_->setIdentity(pixel.transport, serial);
        return m;
    }

    // The remembered phone, mirrored since now.
    MirrorModel& mirroring(const std::function<void(MirrorModel::Setup&)>& adjust = {})
    {
        auto& m = remembered(adjust);
        tools_->listed = {pixel};
        m.session().launch(pixel, false);
        origin_ = clock_.now();
        return m;
    }

    // A mirror that lost its phone after 10 s; the time origin is that
    // moment, when the recovery begins. `script` sets the tools up first.
    MirrorModel& recovering(const std::function<void(MirrorModel::Setup&)>& adjust = {},
                            const std::function<void(testing::ScriptedTools&)>& script = {})
    {
        auto& m = mirroring(adjust);
        at(10s);
        phoneGone();
        if (script)
            script(*tools_);
        origin_ = clock_.now();
        mirrorLosesPhone();
        return m;
    }

    // The phone leaves: adb no longer lists it and its address refuses connections.
    void phoneGone() { tools_->listed.clear(); }
    void phoneBack(const WirelessDevice& device = pixel)
    {
        tools_->listed = {device};
        tools_->setIdentity(device.transport, serial);
    }

    // The mirror ends as scrcpy does when the phone dropped off.
    void mirrorLosesPhone()
    {
        tools_->endLastMirror(2);
        settle();
    }

    // Milliseconds after `origin_` at which each search pass began.
    std::vector<long long> passes() const
    {
        std::vector<long long> at;
        for (const auto& call : tools_->callsTo(devicesCall))
            if (call.at >= origin_)
                at.push_back(
                    std::chrono::duration_cast<std::chrono::milliseconds>(call.at - origin_)
                        .count());
        return at;
    }

    // Moves the clock to `origin_` + `offset`.
    void at(Clock::Duration offset) { clock_.advance(origin_ + offset - clock_.now()); }

    static std::vector<long long> everySecond(long long first, long long last)
    {
        std::vector<long long> at;
        for (long long s = first; s <= last; ++s)
            at.push_back(s * 1000);
        return at;
    }

    Clock::TimePoint origin_{};
};

TEST_F(RecoveryTest, SleepStopsTheMirrorAndWakeBringsItBackAfterTwoSeconds)
{
    testing::LogCapture log;
    auto& m = mirroring();
    m.willSleep();
    EXPECT_TRUE(m.sleeping());
    EXPECT_FALSE(m.mirroring());
    EXPECT_TRUE(m.wantsMirror());
    EXPECT_EQ(m.status().key(), "status.waiting_for_wake");
    EXPECT_FALSE(m.recoveryDeadline());
    EXPECT_TRUE(logged(log, "Computer will sleep with mirroring requested"));

    // An hour asleep counts on the clock; nothing runs meanwhile.
    at(1h);
    EXPECT_TRUE(passes().empty());
    const int resets = tools_->resetDiscoveryCalls;
    m.didWake();
    EXPECT_EQ(tools_->resetDiscoveryCalls, resets + 1) << "stale discovery results dropped";
    EXPECT_TRUE(logged(log, "Computer woke; checking the requested session"));
    at(1h + 1999ms);
    EXPECT_TRUE(passes().empty());
    EXPECT_EQ(m.status().key(), "status.waiting_for_wake");

    at(1h + 2s);
    EXPECT_EQ(passes(), (std::vector<long long>{3602000}));
    ASSERT_EQ(tools_->launches.size(), 2);
    EXPECT_EQ(tools_->launches.last().device, pixel);
    EXPECT_TRUE(m.mirroring());
    EXPECT_EQ(m.recoveryDeadline(), origin_ + 1h + 2s + 90s) << "a new window from the wake";
    EXPECT_TRUE(logged(log, "Restored requested mirror automatically"));
}

TEST_F(RecoveryTest, SleepWithoutAWantedMirrorOnlyNotes)
{
    testing::LogCapture log;
    auto& m = remembered();
    notices_.clear();
    m.willSleep();
    EXPECT_TRUE(m.sleeping());
    EXPECT_TRUE(notices_.empty());
    EXPECT_TRUE(logged(log, "Computer will sleep without mirroring requested"));
}

TEST_F(RecoveryTest, NetworkLossLeavesARunningMirrorAlone)
{
    auto& m = mirroring();
    const int resets = tools_->resetDiscoveryCalls;
    testing::LogCapture log;
    m.networkChanged(false);
    m.networkChanged(false);
    EXPECT_FALSE(m.networkAvailable());
    EXPECT_EQ(tools_->resetDiscoveryCalls, resets + 1) << "discovery stopped once";
    const auto entries = log.entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& e) { return e.message == "Network path lost"; }),
              1);
    EXPECT_TRUE(m.mirroring());
    EXPECT_EQ(m.status().key(), "status.mirroring");

    // Back: the health check finds the transport alive and changes nothing.
    at(10s);
    m.networkChanged(true);
    EXPECT_TRUE(m.networkAvailable());
    EXPECT_TRUE(logged(log, "Network path usable; checking the requested session"));
    at(12s);
    ASSERT_EQ(tools_->callsTo(QStringLiteral("isResponsive")).size(), 1);
    EXPECT_EQ(tools_->callsTo(QStringLiteral("isResponsive"))[0].at, origin_ + 12s);
    EXPECT_TRUE(logged(log, "Mirror transport stayed responsive"));
    EXPECT_EQ(tools_->launches.size(), 1);
    EXPECT_TRUE(m.mirroring());
}

TEST_F(RecoveryTest, NetworkLossDuringRecoveryWaitsForTheNetwork)
{
    auto& m = recovering();
    at(2500ms);
    EXPECT_EQ(passes(), everySecond(0, 2));

    m.networkChanged(false);
    EXPECT_EQ(m.status().key(), "status.waiting_for_network");
    EXPECT_FALSE(m.busy());
    EXPECT_FALSE(m.isOperationRunning());
    EXPECT_FALSE(m.recoveryDeadline());
    at(30s);
    EXPECT_EQ(passes(), everySecond(0, 2)) << "the loop was cancelled";

    // Every report of a usable path checks again, 2 s later, in a new window.
    phoneBack();
    m.networkChanged(true);
    at(31s);
    m.networkChanged(true); // restarts the 2 s
    at(32999ms);
    EXPECT_EQ(passes().size(), 3u);
    at(33s);
    EXPECT_EQ(passes().back(), 33000);
    EXPECT_TRUE(m.mirroring());
    EXPECT_EQ(m.recoveryDeadline(), origin_ + 33s + 90s);
}

TEST_F(RecoveryTest, PhoneMissingPastTheWindowIsSoughtEveryFifteenSeconds)
{
    auto& m = recovering();
    EXPECT_EQ(m.recoveryDeadline(), origin_ + 90s) << "a mirror that ran 10 s opens a new window";
    EXPECT_EQ(m.status().key(), "status.reconnecting");

    at(5500ms);
    m.recovery().recover(); // already running: changes nothing
    EXPECT_EQ(m.recoveryDeadline(), origin_ + 90s);
    at(89500ms);
    EXPECT_TRUE(m.busy());
    EXPECT_EQ(m.status().key(), "status.reconnecting");
    at(90s);
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(m.status().key(), "status.waiting_for_phone");
    EXPECT_TRUE(m.isOperationRunning()) << "the loop goes on";

    // Back on a new port: found by its serial number, relaunched under the
    // remembered name, and the new place stored.
    at(130s);
    const WirelessDevice moved{QStringLiteral("10.0.0.9:41234"), QStringLiteral("Pixel_8")};
    phoneBack(moved);
    at(200s);
    auto expected = everySecond(0, 90);
    expected.insert(expected.end(), {105000, 120000, 135000});
    EXPECT_EQ(passes(), expected);
    ASSERT_EQ(tools_->launches.size(), 2);
    EXPECT_EQ(tools_->launches.last().device, (WirelessDevice{moved.transport, pixel.name}));
    EXPECT_TRUE(m.mirroring());
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(storedValue(QStringLiteral("lastTransport")).toString(), moved.transport);
    EXPECT_EQ(storedValue(QStringLiteral("lastDeviceAddress")).toString(),
              QStringLiteral("10.0.0.9:41234"));
}

TEST_F(RecoveryTest, ShortLivedMirrorKeepsThePastWindowAndWaitsFifteenSecondsFirst)
{
    auto& m = recovering();
    at(100s);
    phoneBack();
    at(105s);
    ASSERT_EQ(tools_->launches.size(), 2) << "restored in the slow phase";

    // Dies again 2 s later: the window that ended at 90 s stays.
    at(107s);
    mirrorLosesPhone();
    EXPECT_EQ(m.recoveryDeadline(), origin_ + 90s);
    at(121999ms);
    EXPECT_EQ(passes().back(), 105000) << "no attempt before the 15 s pause";
    EXPECT_EQ(m.status().key(), "status.waiting_for_phone");
    EXPECT_FALSE(m.busy());
    at(122s);
    EXPECT_EQ(passes().back(), 122000);
    EXPECT_EQ(tools_->launches.size(), 3);
}

TEST_F(RecoveryTest, MirrorsDyingAtOnceArePausedAttemptsAndThreeInARowEndTheLoop)
{
    const QByteArray dropped = "WARN: Device disconnected\n";
    auto& m = mirroring();
    at(10s);
    origin_ = clock_.now();
    mirrorLosesPhone(); // it ran 10 s: relaunched at once in a new window
    at(0s);
    ASSERT_EQ(tools_->launches.size(), 2);

    const auto diesAt = [&](Clock::Duration offset) {
        at(offset);
        tools_->endLastMirror(2, dropped);
        settle();
    };
    diesAt(500ms);
    at(1499ms);
    EXPECT_EQ(tools_->launches.size(), 2) << "a mirror dead at once is a failed attempt";
    EXPECT_EQ(m.status().key(), "status.reconnecting");
    at(1500ms);
    EXPECT_EQ(tools_->launches.size(), 3);
    diesAt(2s);
    at(3s);
    EXPECT_EQ(tools_->launches.size(), 4);

    diesAt(3500ms); // the third in a row while the phone answers
    EXPECT_EQ(m.status().key(), "error.mirror");
    EXPECT_FALSE(m.wantsMirror());
    EXPECT_FALSE(m.isOperationRunning());
    ASSERT_TRUE(m.lastMirrorExit());
    EXPECT_EQ(m.lastMirrorExit()->reason, MirrorExit::disconnected);
    at(60s);
    EXPECT_EQ(tools_->launches.size(), 4);
}

TEST_F(RecoveryTest, UserCancelsTheSlowPhase)
{
    enum Action { close, newCommand };
    for (const Action action : {close, newCommand}) {
        SCOPED_TRACE(action == close ? "closeMirror" : "a new command");
        model_.reset();
        auto& m =
            recovering([](MirrorModel::Setup& setup) { setup.recoveryFastRetryDuration = 3s; });
        at(4s);
        ASSERT_EQ(m.status().key(), "status.waiting_for_phone");
        if (action == close) {
            m.closeMirror();
            EXPECT_EQ(m.status().key(), "status.ready");
            EXPECT_FALSE(m.wantsMirror());
        } else {
            m.operation().perform(MirrorStatus::pairing,
                      [this]() -> Task<void> { co_await clock_.sleep(1h); });
            EXPECT_EQ(m.status().key(), "status.pairing");
            EXPECT_TRUE(m.busy());
        }
        at(60s);
        EXPECT_EQ(passes(), everySecond(0, 3)) << "no attempt after the cancellation";
    }
}

TEST_F(RecoveryTest, ExternalDisplayLeavingAndComingBack)
{
    struct Case {
        const char* name;
        bool available;
        bool mirrorDisplayAvailable;
        bool suspends;
    };
    const Case cases[] = {
        {"last external display unplugged", false, false, true},
        {"the mirror's display unplugged, another left", true, false, true},
        {"another display unplugged", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        storeSetting(QStringLiteral("preferExternalDisplay"), true);
        // The mirror goes on the monitor beside the panel.
        displays_.displays = {{1, true, true, {0, 0, 1920, 1080}},
                              {2, false, false, {1920, 0, 1920, 1080}}};
        auto& m = remembered();
        m.displayChanged(true, true);
        tools_->listed = {pixel};
        m.session().launch(pixel, false);
        origin_ = clock_.now();

        m.displayChanged(c.available, c.mirrorDisplayAvailable);
        EXPECT_EQ(m.secondaryDisplayAvailable(), c.available);
        EXPECT_EQ(m.mirroring(), !c.suspends);
        EXPECT_TRUE(m.wantsMirror());
        if (!c.suspends) {
            EXPECT_EQ(m.status().key(), "status.mirroring");
            continue;
        }
        if (c.available) {
            settle();
            EXPECT_EQ(passes(), (std::vector<long long>{0})) << "goes on on the display left";
        } else {
            EXPECT_EQ(m.status().key(), "error.secondary_display");
            at(30s);
            EXPECT_TRUE(passes().empty()) << "waits for the display";
            m.displayChanged(true, false);
            at(30s);
            EXPECT_EQ(passes(), (std::vector<long long>{30000})) << "recovers once it is back";
        }
        EXPECT_TRUE(m.mirroring());
    }
}

TEST_F(RecoveryTest, DeadTransportFoundByTheHealthCheckIsReconnected)
{
    auto& m = mirroring();
    tools_->unresponsive.insert(pixel.transport);
    tools_->onCall = [this](const testing::ScriptedTools::Call& call) {
        if (call.name == QLatin1String("reconnect"))
            tools_->unresponsive.clear();
    };
    at(5s);
    m.networkChanged(true);
    at(7s);
    const auto reconnects = tools_->callsTo(QStringLiteral("reconnect"));
    ASSERT_EQ(reconnects.size(), 1);
    EXPECT_EQ(reconnects[0].arguments, QStringList{pixel.transport});
    EXPECT_EQ(reconnects[0].at, origin_ + 7s);
    EXPECT_EQ(passes(), (std::vector<long long>{7000}));
    ASSERT_EQ(tools_->launches.size(), 2) << "torn down and relaunched";
    EXPECT_TRUE(m.mirroring());
    EXPECT_EQ(m.recoveryDeadline(), origin_ + 7s + 90s);
}

TEST_F(RecoveryTest, HealthCheckLeavesAMirrorReplacedMeanwhile)
{
    auto& m = mirroring();
    tools_->unresponsive.insert(pixel.transport);
    tools_->latency.insert(QStringLiteral("isResponsive"), 3s);
    m.networkChanged(true);
    at(3s);
    m.session().launch(pixel, false); // a new mirror while the old one's test runs
    at(10s);
    EXPECT_TRUE(tools_->callsTo(QStringLiteral("reconnect")).isEmpty());
    EXPECT_TRUE(m.mirroring());
    EXPECT_EQ(tools_->launches.size(), 2);
}

TEST_F(RecoveryTest, WhatEndsTheLoopAndWhatIsRetried)
{
    struct Case {
        const char* name;
        std::function<void(testing::ScriptedTools&)> script;
        std::optional<QString> finalStatus; // none: retried
        bool stillWanted;
    };
    const Case cases[] = {
        {"tools missing",
         [](auto& t) {
             t.failures.insert(devicesCall,
                               std::make_exception_ptr(MirrorError(MirrorError::toolsMissing)));
         },
         QStringLiteral("error.tools"), false},
        {"adb unavailable",
         [](auto& t) {
             t.failures.insert(devicesCall,
                               std::make_exception_ptr(MirrorError(MirrorError::adbUnavailable)));
         },
         std::nullopt, true},
        {"a command timed out",
         [](auto& t) {
             t.failures.insert(devicesCall,
                               std::make_exception_ptr(CommandFailure(CommandFailure::timedOut)));
         },
         std::nullopt, true},
        {"found but not answering",
         [](auto& t) {
             t.listed = {pixel};
             t.unresponsive.insert(pixel.transport);
         },
         std::nullopt, true},
        {"relaunch fails",
         [](auto& t) {
             t.listed = {pixel};
             t.startMirrorFailure = MirrorError::mirrorFailed;
         },
         QStringLiteral("error.mirror"), false},
        {"relaunch finds no external display",
         [](auto& t) {
             t.listed = {pixel};
             t.startMirrorFailure = MirrorError::secondaryDisplayUnavailable;
         },
         QStringLiteral("error.secondary_display"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        auto& m = recovering({}, c.script);
        at(3s);
        EXPECT_EQ(m.wantsMirror(), c.stillWanted);
        EXPECT_FALSE(m.mirroring());
        if (c.finalStatus) {
            EXPECT_EQ(passes(), (std::vector<long long>{0}));
            EXPECT_EQ(m.status().key(), *c.finalStatus);
            EXPECT_FALSE(m.isOperationRunning());
        } else {
            EXPECT_EQ(passes(), everySecond(0, 3));
            EXPECT_EQ(m.status().key(), "status.reconnecting");
        }
    }
}

TEST_F(RecoveryTest, NothingToLookForEndsTheLoop)
{
    auto& m = model();
    m.session().launch(pixel, false); // mirrored, but nothing identifies the phone
    clock_.advance(10s);
    tools_->endLastMirror(2);
    settle();
    clock_.advance(3s);
    EXPECT_EQ(m.status().key(), "error.device_identity");
    EXPECT_FALSE(m.wantsMirror());
    EXPECT_FALSE(m.isOperationRunning());
}

} // namespace
} // namespace lumatra
