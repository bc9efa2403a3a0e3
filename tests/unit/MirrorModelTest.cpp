#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/controller/ControllerTest.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using Property = MirrorModel::Property;
using testing::mentions;

class MirrorModelTest : public testing::ControllerTest {};

TEST_F(MirrorModelTest, FirstStartWithAnEmptyStore)
{
    auto& m = model();
    EXPECT_FALSE(m.deviceName());
    EXPECT_TRUE(m.showPairing());
    EXPECT_EQ(m.status().key(), "status.first_connection");
    EXPECT_TRUE(m.usePhysicalKeyboard());
    EXPECT_FALSE(m.preferExternalDisplay() || m.forwardAudio() || m.turnPhoneScreenOff() ||
                 m.alwaysOnTop());
    EXPECT_FALSE(m.busy() || m.mirroring() || m.wantsMirror());
    EXPECT_EQ(m.language(), InterfaceLanguage::english);
    EXPECT_TRUE(storedKeys().isEmpty()) << "construction writes nothing";
}

TEST_F(MirrorModelTest, RemembersThePhoneFromTheStore)
{
    storeSetting(QStringLiteral("lastDeviceModel"), QStringLiteral("Pixel 8"));
    const QStringList before = storedKeys();
    auto& m = model();
    EXPECT_EQ(m.deviceName(), QStringLiteral("Pixel 8"));
    EXPECT_FALSE(m.showPairing());
    EXPECT_EQ(m.status().key(), "status.ready");
    EXPECT_EQ(storedKeys(), before);
}

TEST_F(MirrorModelTest, ReadsStoredPreferencesByTheBooleanRule)
{
    struct Case {
        QVariant stored;
        bool expected;
    };
    const Case cases[] = {
        {false, false},
        {true, true},
        {QStringLiteral("maybe"), true}, // not a Boolean: counts as absent
        {1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        model_.reset();
        storeSetting(QStringLiteral("usePhysicalKeyboard"), c.stored);
        EXPECT_EQ(model().usePhysicalKeyboard(), c.expected);
    }
    model_.reset();
    storeSetting(QStringLiteral("alwaysOnTop"), true);
    storeSetting(QStringLiteral("interfaceLanguage"), QStringLiteral("ja"));
    EXPECT_TRUE(model().alwaysOnTop());
    EXPECT_EQ(model().language(), InterfaceLanguage::japanese);
}

TEST_F(MirrorModelTest, AssignmentsSaveAndNotifyEvenWhenUnchanged)
{
    auto& m = model();
    m.setForwardAudio(false);
    m.setAlwaysOnTop(true);
    m.setUsePhysicalKeyboard(true);
    m.setTurnPhoneScreenOff(false);
    m.setPreferExternalDisplay(true);
    m.setLanguage(InterfaceLanguage::korean);
    const QSettings stored(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("forwardAudio").toString(), "false");
    EXPECT_EQ(stored.value("alwaysOnTop").toString(), "true");
    EXPECT_EQ(stored.value("usePhysicalKeyboard").toString(), "true");
    EXPECT_EQ(stored.value("turnPhoneScreenOff").toString(), "false");
    EXPECT_EQ(stored.value("preferExternalDisplay").toString(), "true");
    EXPECT_EQ(stored.value("interfaceLanguage").toString(), "ko");
    EXPECT_EQ(notices_, (std::vector<Property>{Property::forwardAudio, Property::alwaysOnTop,
                                               Property::usePhysicalKeyboard,
                                               Property::turnPhoneScreenOff,
                                               Property::preferExternalDisplay, Property::language}));
}

TEST_F(MirrorModelTest, HidingThePairingAddressEmptiesIt)
{
    auto& m = model();
    m.setPairingAddress(QStringLiteral("10.0.0.7:37000"));
    m.setShowPairingAddress(true);
    EXPECT_EQ(m.pairingAddress(), "10.0.0.7:37000");
    m.setShowPairingAddress(false);
    EXPECT_EQ(m.pairingAddress(), "");
}

TEST_F(MirrorModelTest, SwitchingExternalDisplayOffResumesOnlyAWaitingDisplayError)
{
    auto& m = model();
    m.setPreferExternalDisplay(true);
    m.secondaryDisplayUnavailable();
    EXPECT_EQ(m.status().key(), "error.secondary_display");
    m.setPreferExternalDisplay(true);
    EXPECT_EQ(m.status().key(), "error.secondary_display") << "switching it on only saves";
    m.setPreferExternalDisplay(false);
    EXPECT_EQ(m.status().key(), "status.first_connection") << "the display check ran";

    m.session().launch(phone, false);
    m.setPreferExternalDisplay(false);
    EXPECT_EQ(m.status().key(), "status.mirroring") << "any other status: only saved";
}

TEST_F(MirrorModelTest, LaunchTakesTheOptionsOfThatMoment)
{
    auto& m = model();
    m.setForwardAudio(true);
    m.setUsePhysicalKeyboard(false);
    m.session().launch(phone, false);
    ASSERT_EQ(tools_->launches.size(), 1);
    EXPECT_EQ(tools_->launches[0].options, (MirroringOptions{false, false, true, false, false}.arguments()));
    EXPECT_EQ(tools_->launches[0].device, phone);
    EXPECT_TRUE(m.mirroring() && m.wantsMirror());
    EXPECT_EQ(m.status().key(), "status.mirroring");
    EXPECT_EQ(m.deviceName(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(m.activeDevice(), phone);

    m.closeMirror();
    m.setAlwaysOnTop(true);
    m.session().launch(phone, false);
    EXPECT_EQ(tools_->launches[1].options, (MirroringOptions{false, false, true, false, true}.arguments()));
}

TEST_F(MirrorModelTest, FailedLaunchChangesNothing)
{
    auto& m = model();
    tools_->startMirrorFailure = MirrorError::secondaryDisplayUnavailable;
    notices_.clear();
    EXPECT_THROW(m.session().launch(phone, false), MirrorError);
    EXPECT_TRUE(notices_.empty());
    EXPECT_FALSE(m.mirroring() || m.wantsMirror());
}

TEST_F(MirrorModelTest, StaleExitReportAfterCloseChangesNothing)
{
    testing::LogCapture log;
    mirrorRunningFor(10s);
    auto& m = model();
    m.closeMirror();
    notices_.clear();
    tools_->endLastMirror(1, "adb: error");
    settle();
    EXPECT_TRUE(notices_.empty());
    EXPECT_FALSE(m.lastMirrorExit());
    EXPECT_EQ(m.status().key(), "status.ready");
    EXPECT_FALSE(mentions(log, QStringLiteral("Mirror process exited")));
}

TEST_F(MirrorModelTest, ReportForAGoneControllerIsDropped)
{
    mirrorRunningFor(1s);
    auto finished = tools_->launches.last().finished;
    model_.reset();
    finished(MirrorExit(2, {}));
    settle(); // nothing left to reach: no crash, no report
}

TEST_F(MirrorModelTest, CleanExitCloses)
{
    mirrorRunningFor(10s);
    tools_->endLastMirror(0);
    settle();
    auto& m = model();
    EXPECT_FALSE(m.lastMirrorExit());
    EXPECT_FALSE(m.wantsMirror() || m.mirroring());
    EXPECT_EQ(m.status().key(), "status.ready");
}

// The reaction to an abnormal end, by how long the mirror ran, how it ended
// and whether a fast-retry window is open.
TEST_F(MirrorModelTest, AbnormalExitRules)
{
    enum Reaction { retriesAfterPairing, recovers, fails };
    struct Case {
        const char* name;
        bool retryAfterPairing;
        Clock::Duration ranFor;
        int code;
        QByteArray stderrTail;
        bool windowOpen;
        Reaction reaction;
    };
    const Case cases[] = {
        {"first launch after pairing, adb start-up failure", true, 4999ms, 1, "adb server", false,
         retriesAfterPairing},
        {"same after 5 s", true, 5s, 1, "adb server", false, fails},
        {"same with another code", true, 2s, 3, "adb server", false, fails},
        {"disconnected, short-lived", false, 2s, 2, "", false, recovers},
        {"disconnected, long-lived", false, 10s, 1, "Device disconnected", true, recovers},
        {"disconnected, short-lived inside a window", false, 4999ms, 2, "", true, recovers},
        {"disconnected after exactly 5 s inside a window", false, 5s, 2, "", true, recovers},
        {"adb failure inside a window", false, 4999ms, 1, "adb: error", true, recovers},
        {"adb failure without a window", false, 2s, 1, "adb: error", false, fails},
        {"adb failure inside a window but long-lived", false, 5s, 1, "adb: error", true, fails},
        {"codec failure", false, 30s, 1, "Decoder failed", true, fails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        storeSetting(QStringLiteral("lastDeviceModel"), QStringLiteral("Pixel 8"));
        auto& m = model();
        std::optional<Clock::TimePoint> window;
        if (c.windowOpen) {
            // An earlier drop-out opened a fast-retry window, and the
            // recovery brought the mirror back at once.
            storeSetting(QStringLiteral("lastDeviceIdentity"), QStringLiteral("SERIAL-8"));
            tools_->listPhone(phone, QStringLiteral("SERIAL-8"));
            mirrorRunningFor(20s);
            tools_->endLastMirror(2);
            settle();
            window = m.recoveryDeadline();
            clock_.advance(0s);
            ASSERT_TRUE(m.mirroring());
        }
        const int resets = tools_->resetDiscoveryCalls;
        testing::LogCapture log;
        if (c.windowOpen)
            clock_.advance(c.ranFor);
        else
            mirrorRunningFor(c.ranFor, c.retryAfterPairing);
        tools_->endLastMirror(c.code, c.stderrTail);
        settle();

        ASSERT_TRUE(m.lastMirrorExit());
        EXPECT_EQ(m.lastMirrorExit()->code, c.code);
        EXPECT_TRUE(mentions(log, QStringLiteral("Mirror process exited: %1").arg(c.code)));
        switch (c.reaction) {
        case retriesAfterPairing:
            EXPECT_TRUE(mentions(log, QStringLiteral("Retrying first mirror after ADB startup failure")));
            EXPECT_EQ(m.status().key(), "status.reconnecting");
            EXPECT_TRUE(m.busy());
            break;
        case recovers:
            EXPECT_EQ(tools_->resetDiscoveryCalls, resets + 1);
            EXPECT_EQ(m.status().key(), "status.reconnecting");
            EXPECT_TRUE(m.wantsMirror());
            ASSERT_TRUE(m.recoveryDeadline());
            if (c.ranFor < 5s && window)
                EXPECT_EQ(*m.recoveryDeadline(), *window) << "the running window continues";
            else
                EXPECT_EQ(*m.recoveryDeadline(), clock_.now() + 90s) << "a fresh window";
            break;
        case fails:
            EXPECT_EQ(m.status().key(), "error.mirror");
            EXPECT_FALSE(m.wantsMirror());
            EXPECT_FALSE(m.recoveryDeadline());
            break;
        }
    }
}

TEST_F(MirrorModelTest, RequestMirrorWithoutAKnownPhoneShowsTheConnectionWindow)
{
    auto& m = model();
    notices_.clear();
    int shown = 0;
    m.requestMirror([&] { ++shown; });
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(notices_.empty());
    EXPECT_FALSE(m.isOperationRunning());
}

TEST_F(MirrorModelTest, RequestMirrorTogglesARunningMirror)
{
    mirrorRunningFor(1s);
    auto& m = model();
    int shown = 0;
    m.requestMirror([&] { ++shown; });
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(m.mirroring() || m.wantsMirror());
    EXPECT_EQ(m.status().key(), "status.ready");
}

TEST_F(MirrorModelTest, ShutdownClosesAndStopsTheTools)
{
    mirrorRunningFor(1s);
    model().shutdown();
    EXPECT_FALSE(model().mirroring());
    EXPECT_EQ(tools_->stopCalls, 1);
}

TEST_F(MirrorModelTest, OperationSlot)
{
    auto& m = model();
    struct Ends {
        bool& ended;
        ~Ends() { ended = true; }
    };
    bool ended = false;
    auto waitLong = [&]() -> Task<void> {
        Ends guard{ended};
        co_await clock_.sleep(60s);
    };
    m.operation().perform(MirrorStatus::finding, waitLong);
    EXPECT_TRUE(m.busy());
    EXPECT_EQ(m.status().key(), "status.finding");
    settle();

    // A second command while busy is ignored.
    m.operation().perform(MirrorStatus::pairing, [] () -> Task<void> { co_return; });
    EXPECT_EQ(m.status().key(), "status.finding");

    // Cancelling frees the slot at once; the flow unwinds and, stale, reports nothing.
    m.operation().cancel();
    EXPECT_FALSE(m.busy());
    ASSERT_TRUE(testing::waitUntil([&] { return ended; }));
    clock_.advance(60s);
    EXPECT_EQ(m.status().key(), "status.finding");
    EXPECT_FALSE(m.busy());

    // Failures end in the status: MirrorErrors by key, anything else as error.adb.
    m.operation().perform(MirrorStatus::finding, []() -> Task<void> {
        throw MirrorError(MirrorError::connectFailed);
        co_return;
    });
    ASSERT_TRUE(testing::waitUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.status().key(), "error.connect");
    m.operation().perform(MirrorStatus::finding, []() -> Task<void> {
        throw std::runtime_error("tool broke");
        co_return;
    });
    ASSERT_TRUE(testing::waitUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.status().key(), "error.adb");
    EXPECT_FALSE(m.isOperationRunning());
}

TEST_F(MirrorModelTest, FlowMayCloseItsOwnOperation)
{
    auto& m = model();
    bool unwound = false;
    m.operation().perform(MirrorStatus::finding, [&]() -> Task<void> {
        m.closeMirror(); // as a recovery that gives up does
        try {
            co_await clock_.sleep(1s);
        } catch (const Cancelled&) {
            unwound = true;
            throw;
        }
    });
    ASSERT_TRUE(testing::waitUntil([&] { return unwound; }));
    EXPECT_FALSE(m.busy());
    EXPECT_FALSE(m.isOperationRunning());
    EXPECT_EQ(m.status().key(), "status.first_connection");
}

TEST_F(MirrorModelTest, DisplayErrorWhileTheMirrorIsWantedSuspends)
{
    mirrorRunningFor(1s);
    auto& m = model();
    m.operation().fail(MirrorError::secondaryDisplayUnavailable);
    EXPECT_TRUE(m.wantsMirror());
    EXPECT_FALSE(m.mirroring());
    EXPECT_EQ(m.status().key(), "error.secondary_display");
}

TEST_F(MirrorModelTest, DiagnosticTextInEachLanguage)
{
    auto& m = model([](MirrorModel::Setup& setup) {
        setup.bundle = ResourceBundle{QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}};
        setup.version = QStringLiteral("1.2.3");
    });
    m.session().launch(phone, false);
    tools_->endLastMirror(2);
    settle();

    const struct {
        InterfaceLanguage language;
        QString text;
    } cases[] = {
        {InterfaceLanguage::english,
         QStringLiteral("Lumatra 1.2.3\nThe phone disconnected.\nExit code: 2")},
        {InterfaceLanguage::korean,
         QStringLiteral("Lumatra 1.2.3\n휴대폰 연결이 끊어졌습니다.\n종료 코드: 2")},
        {InterfaceLanguage::japanese,
         QStringLiteral("Lumatra 1.2.3\nスマートフォンとの接続が切れました。\n終了コード: 2")},
    };
    for (const auto& c : cases) {
        m.setLanguage(c.language);
        EXPECT_EQ(m.diagnosticText(), c.text);
    }
}

TEST_F(MirrorModelTest, DiagnosticTextWithoutAVersion)
{
    auto& m = model([](MirrorModel::Setup& setup) { setup.version = QString(); });
    EXPECT_FALSE(m.diagnosticText());
    m.session().launch(phone, false);
    tools_->endLastMirror(2);
    settle();
    ASSERT_TRUE(m.diagnosticText());
    EXPECT_EQ(m.diagnosticText()->split(u'\n').value(0), QStringLiteral("Lumatra \u2014"));
}

} // namespace
} // namespace lumatra
