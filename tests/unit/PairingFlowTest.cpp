// Pairing a new phone and connecting one by its address, up to its first mirror.

#include "controller/RememberedPhoneStore.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/base/QtPrinting.h"
#include "support/controller/ControllerTest.h"
#include "support/controller/ScriptedPhone.h"
#include "tools/process/CommandFailure.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedTools;

const QString serial = testing::scriptedPhone::serial;
const QString guid = testing::scriptedPhone::guid;
const QString mdns = testing::scriptedPhone::transport;
const QString pairingAt = QStringLiteral("192.168.1.20:39111");
const QString connectAt = QStringLiteral("192.168.1.20:37001");
const WirelessService pairingService{testing::scriptedPhone::storedGUID,
                                     WirelessService::pairing, pairingAt};
const WirelessService connectService{testing::scriptedPhone::storedGUID,
                                     WirelessService::connection, connectAt};
const WirelessDevice paired{mdns, testing::scriptedPhone::listedModel};

class PairingFlowTest : public testing::ControllerTest {
public:
    // Once pairing succeeds, `device` shows up in adb's list.
    void listAfterPairing(const WirelessDevice& device)
    {
        tools_->onCall = [this, device](const ScriptedTools::Call& call) {
            if (call.name == QLatin1String("pair") && !tools_->pairResults.isEmpty() &&
                !tools_->pairResults.first().failure)
                tools_->listed.append(device);
        };
        tools_->setIdentity(device.transport, serial, testing::scriptedPhone::model);
    }

protected:
    QStringList pairedAt() const
    {
        QStringList addresses;
        for (const auto& call : tools_->callsTo(QStringLiteral("pair")))
            addresses.append(call.arguments.value(0));
        return addresses;
    }

    // Runs the command and lets `forSeconds` of virtual time pass.
    void run(const std::function<void(MirrorModel&)>& command, Clock::Duration forSeconds = 30s)
    {
        command(model());
        clock_.advance(forSeconds);
    }
};

TEST_F(PairingFlowTest, PairingCodeIsSixDigitsOnceSpacesAndWidthsAreUndone)
{
    const struct {
        QString typed;
        std::optional<QString> code;
    } cases[] = {
        {QStringLiteral("123456"), QStringLiteral("123456")},
        {QStringLiteral("123 456"), QStringLiteral("123456")},
        {QStringLiteral(" 123456 \n"), QStringLiteral("123456")},
        {QStringLiteral("\t12\u00a034\u300056\r\n"), QStringLiteral("123456")},
        {QStringLiteral("\uff11\uff12\uff13\u3000\uff14\uff15\uff16"), QStringLiteral("123456")},
        {QStringLiteral("12345"), std::nullopt},
        {QStringLiteral("1234567"), std::nullopt},
        {QStringLiteral("12a456"), std::nullopt},
        {QStringLiteral("12345\uff41"), std::nullopt},            // full-width letter
        {QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666"), std::nullopt}, // Arabic-Indic digits
        {QString(), std::nullopt},
    };
    auto& m = model();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(MirrorModel::normalizedPairingCode(c.typed), c.code);
        m.setCode(c.typed);
        EXPECT_EQ(m.hasValidPairingCode(), c.code.has_value());
    }
}

// How a pairing ends, by what is typed and what the network offers; the
// status keys are the ones the controller showed, in order.
TEST_F(PairingFlowTest, PairingFlows)
{
    const QStringList discovered{"status.pairing", "status.finding_pairing", "status.pairing",
                                 "status.finding", "status.mirroring"};
    struct Case {
        const char* name;
        QString code;
        QString address;
        std::function<void(PairingFlowTest&, ScriptedTools&)> script;
        QStringList trail;
        QStringList pairedAt;
    };
    const Case cases[] = {
        {"typed address, spaces around the colon, reported identifier",
         QStringLiteral("１２３ ４５６"), QStringLiteral(" 192.168.1.20 : 39111 "),
         [](PairingFlowTest& t, ScriptedTools& tools) {
             tools.pairResults = {{guid, {}}};
             t.listAfterPairing(paired);
         },
         {"status.pairing", "status.finding", "status.mirroring"}, {pairingAt}},
        {"discovered service; the same name twice counts once", QStringLiteral("123456"), {},
         [](PairingFlowTest& t, ScriptedTools& tools) {
             tools.announced = {connectService, pairingService,
                                {pairingService.name, WirelessService::pairing,
                                 QStringLiteral("[fe80::1]:39111")}};
             tools.pairResults = {{guid, {}}};
             t.listAfterPairing(paired);
         },
         discovered, {pairingAt}},
        {"unreachable service that moved is paired at its new port", QStringLiteral("123456"), {},
         [](PairingFlowTest& t, ScriptedTools& tools) {
             tools.announced = {pairingService};
             tools.pairResults = {{{}, MirrorError::pairingUnreachable}, {guid, {}}};
             t.listAfterPairing(paired);
             auto listing = tools.onCall;
             tools.onCall = [&tools, listing](const ScriptedTools::Call& call) {
                 listing(call);
                 if (call.name == QLatin1String("resetDiscovery"))
                     tools.announced = {{pairingService.name, WirelessService::pairing,
                                         QStringLiteral("192.168.1.20:40222")}};
             };
         },
         discovered, {pairingAt, "192.168.1.20:40222"}},
        {"unreachable service that did not move", QStringLiteral("123456"), {},
         [](PairingFlowTest&, ScriptedTools& tools) {
             tools.announced = {pairingService};
             tools.pairResults = {{{}, MirrorError::pairingUnreachable}};
         },
         {"status.pairing", "status.finding_pairing", "status.pairing", "error.pair_unreachable"},
         {pairingAt}},
        {"two phones offer pairing", QStringLiteral("123456"), {},
         [](PairingFlowTest&, ScriptedTools& tools) {
             tools.announced = {pairingService,
                                {QStringLiteral("adb-other-zzzzzz"), WirelessService::pairing,
                                 QStringLiteral("192.168.1.30:39111")}};
         },
         {"status.pairing", "status.finding_pairing", "error.pairing_address"}, {}},
        {"no pairing service", QStringLiteral("123456"), {},
         [](PairingFlowTest&, ScriptedTools& tools) { tools.announced = {connectService}; },
         {"status.pairing", "status.finding_pairing", "error.pairing_address"}, {}},
        {"adb refuses the code", QStringLiteral("123456"), pairingAt,
         [](PairingFlowTest&, ScriptedTools& tools) {
             tools.pairResults = {{{}, MirrorError::pairingFailed}};
         },
         {"status.pairing", "error.pair"}, {pairingAt}},
        {"code too short", QStringLiteral("12345"), pairingAt,
         [](PairingFlowTest&, ScriptedTools&) {}, {"status.pairing", "error.code"}, {}},
        {"host name typed", QStringLiteral("123456"), QStringLiteral("phone.local:39111"),
         [](PairingFlowTest&, ScriptedTools&) {}, {"status.pairing", "error.address"}, {}},
        {"no identifier: the one new phone", QStringLiteral("123456"), pairingAt,
         [](PairingFlowTest& t, ScriptedTools& tools) {
             tools.listPhone({QStringLiteral("10.0.0.9:5555"), QStringLiteral("Old")}, QStringLiteral("OLD"));
             tools.pairResults = {{{}, {}}};
             t.listAfterPairing({connectAt, testing::scriptedPhone::listedModel});
         },
         {"status.pairing", "status.finding", "status.mirroring"}, {pairingAt}},
        {"no identifier and two new phones", QStringLiteral("123456"), pairingAt,
         [](PairingFlowTest&, ScriptedTools& tools) {
             tools.pairResults = {{{}, {}}};
             tools.onCall = [&tools](const ScriptedTools::Call& call) {
                 if (call.name == QLatin1String("pair"))
                     tools.listed = {{connectAt, QStringLiteral("A")},
                                     {QStringLiteral("192.168.1.30:37001"), QStringLiteral("B")}};
             };
         },
         {"status.pairing", "status.finding", "error.connect_address"}, {pairingAt}},
        {"identifier not listed yet: its announced connect service is connected",
         QStringLiteral("123456"), pairingAt,
         [](PairingFlowTest&, ScriptedTools& tools) {
             tools.pairResults = {{guid, {}}};
             tools.announced = {connectService};
             tools.reachable.insert(connectAt, paired);
             tools.setIdentity(mdns, serial);
         },
         {"status.pairing", "status.finding", "status.mirroring"}, {pairingAt}},
        {"paired phone never answers", QStringLiteral("123456"), pairingAt,
         [](PairingFlowTest& t, ScriptedTools& tools) {
             tools.pairResults = {{guid, {}}};
             t.listAfterPairing(paired);
             tools.unresponsive.insert(mdns);
         },
         {"status.pairing", "status.finding", "error.connect_address"}, {pairingAt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        QSettings(settingsPath(), QSettings::IniFormat).clear();
        auto& m = model();
        c.script(*this, *tools_);
        m.setCode(c.code);
        m.setPairingAddress(c.address);
        statusTrail();
        run([](MirrorModel& m) { m.pair(); });
        EXPECT_EQ(statusTrail(), c.trail);
        EXPECT_EQ(pairedAt(), c.pairedAt);
        for (const auto& call : tools_->callsTo(QStringLiteral("pair")))
            EXPECT_EQ(call.arguments.value(1), "123456");
        EXPECT_FALSE(m.busy());
        const bool pairedOK = c.trail.contains(QStringLiteral("status.finding"));
        // The typed fields go only once pairing succeeded, whatever follows.
        EXPECT_EQ(m.code().isEmpty(), pairedOK);
        EXPECT_EQ(m.pairingAddress().isEmpty(), pairedOK || c.address.isEmpty());
        const bool mirrored = c.trail.endsWith(QStringLiteral("status.mirroring"));
        EXPECT_EQ(m.showPairing(), !mirrored);
        EXPECT_EQ(tools_->launches.size(), mirrored ? 1 : 0);
        if (c.pairedAt.isEmpty() && c.trail.size() == 2) {
            EXPECT_TRUE(tools_->calls.isEmpty()) << "nothing runs for what the user typed wrong";
        }
    }
}

TEST_F(PairingFlowTest, PairingWaitsAreBoundedOnTheClock)
{
    auto& m = model();
    m.setCode(QStringLiteral("123456"));
    const auto start = clock_.now();
    run([](MirrorModel& m) { m.pair(); });
    EXPECT_EQ(m.status().key(), "error.pairing_address");
    auto searches = tools_->callsTo(QStringLiteral("services"));
    ASSERT_EQ(searches.size(), 11) << "at 0, 0.75 ... 7.5 s";
    EXPECT_EQ(searches.last().at - start, 7500ms);

    // A service that does not come back after "connection refused" is looked for 4 seconds.
    model_.reset();
    auto& again = model();
    tools_->announced = {pairingService};
    tools_->pairResults = {{{}, MirrorError::pairingUnreachable}};
    again.setCode(QStringLiteral("123456"));
    const auto refused = clock_.now();
    run([](MirrorModel& m) { m.pair(); });
    EXPECT_EQ(again.status().key(), "error.pair_unreachable");
    EXPECT_EQ(tools_->resetDiscoveryCalls, 1);
    searches = tools_->callsTo(QStringLiteral("services"));
    ASSERT_EQ(searches.size(), 1 + 6);
    EXPECT_EQ(searches.last().at - refused, 3750ms);
}

TEST_F(PairingFlowTest, PairingRecordsThePhoneUnderItsIdentifier)
{
    auto& m = model();
    tools_->pairResults = {{guid, {}}};
    listAfterPairing(paired);
    tools_->addresses.insert(mdns, connectAt);
    m.setCode(QStringLiteral("123456"));
    m.setPairingAddress(pairingAt);
    QList<MirrorNotice> notices;
    QObject::connect(&m, &MirrorModel::noticed,
                     [&notices](const MirrorNotice& notice) { notices << notice; });
    run([](MirrorModel& m) { m.pair(); }, 1s);
    ASSERT_EQ(tools_->launches.size(), 1);
    EXPECT_EQ(tools_->launches[0].device, (WirelessDevice{mdns, testing::scriptedPhone::model}));
    EXPECT_EQ(notices, (QList<MirrorNotice>{
                           {MirrorNotice::paired, testing::scriptedPhone::model, std::nullopt}}));
    SettingsFile store(settingsPath());
    EXPECT_EQ(RememberedPhoneStore(store).phone(),
              (RememberedPhone{mdns, serial, testing::scriptedPhone::storedGUID,
                               testing::scriptedPhone::model, connectAt}));

    // The first mirror after pairing gets the retry of a failed adb start-up.
    tools_->endLastMirror(1, "adb: error: failed to get feature set");
    settle();
    clock_.advance(1s);
    EXPECT_EQ(tools_->launches.size(), 2);
}

TEST_F(PairingFlowTest, CommandsWhileBusyOrMirroringAreIgnored)
{
    auto& m = model();
    m.operation().perform(MirrorStatus::finding, [this]() -> Task<void> { co_await clock_.sleep(60s); });
    for (int round = 0; round < 2; ++round) {
        m.setCode(QStringLiteral("123456"));
        m.setPairingAddress(pairingAt);
        m.setConnectionAddress(connectAt);
        statusTrail();
        m.pair();
        m.connectManually();
        settle();
        EXPECT_TRUE(statusTrail().isEmpty());
        EXPECT_EQ(m.code(), "123456");
        EXPECT_EQ(m.connectionAddress(), connectAt);
        m.closeMirror();
        mirrorRunningFor(1s);
    }
    EXPECT_TRUE(tools_->callsTo(QStringLiteral("pair")).isEmpty());
    EXPECT_TRUE(tools_->callsTo(QStringLiteral("connect")).isEmpty());
}

TEST_F(PairingFlowTest, CancelledPairingFreesTheSlotAndStaysSilent)
{
    auto& m = model();
    tools_->latency.insert(QStringLiteral("pair"), 2s);
    tools_->pairResults = {{guid, {}}};
    listAfterPairing(paired);
    m.setCode(QStringLiteral("123456"));
    m.setPairingAddress(pairingAt);
    m.pair();
    clock_.advance(1s);
    ASSERT_EQ(tools_->callsTo(QStringLiteral("pair")).size(), 1);
    m.operation().cancel();
    EXPECT_FALSE(m.busy());
    statusTrail();
    clock_.advance(30s);
    EXPECT_TRUE(statusTrail().isEmpty());
    EXPECT_TRUE(tools_->launches.isEmpty());
    EXPECT_EQ(m.code(), "123456") << "a cancelled pairing did not succeed";
}

TEST_F(PairingFlowTest, ConnectManually)
{
    struct Case {
        const char* name;
        QString typed;
        std::function<void(ScriptedTools&)> script;
        QString status;
        QStringList connects;
    };
    const Case cases[] = {
        {"spaces around the colon are dropped", QStringLiteral(" 192.168.1.20 : 37001"),
         [](ScriptedTools& t) {
             t.reachable.insert(connectAt, {connectAt, testing::scriptedPhone::listedModel});
             t.setIdentity(connectAt, serial);
         },
         "status.mirroring", {connectAt}},
        {"listed under its mDNS name, found by its connect service", connectAt,
         [](ScriptedTools& t) {
             t.reachable.insert(connectAt, paired);
             t.announced = {pairingService, connectService};
         },
         "status.mirroring", {connectAt}},
        {"a host name runs nothing", QStringLiteral("phone.lan:37001"), [](ScriptedTools&) {},
         "error.address", {}},
        {"adb cannot connect", connectAt, [](ScriptedTools&) {}, "error.connect", {connectAt}},
        {"a time-out of adb is an adb failure", connectAt,
         [](ScriptedTools& t) {
             t.failures.insert(QStringLiteral("connect"),
                               std::make_exception_ptr(CommandFailure(CommandFailure::timedOut)));
         },
         "error.adb", {connectAt}},
        {"connected, but nothing shows up in 5 seconds", connectAt,
         [](ScriptedTools& t) {
             t.reachable.insert(connectAt, paired); // listed by a name no service ties to it
         },
         "error.connect", {connectAt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        auto& m = model();
        c.script(*tools_);
        m.setConnectionAddress(c.typed);
        statusTrail();
        const auto start = clock_.now();
        run([](MirrorModel& m) { m.connectManually(); });
        EXPECT_EQ(statusTrail(), (QStringList{"status.finding", c.status}));
        QStringList connects;
        for (const auto& call : tools_->callsTo(QStringLiteral("connect"))) {
            connects.append(call.arguments.value(0));
            EXPECT_EQ(call.arguments.value(1), "15");
        }
        EXPECT_EQ(connects, c.connects);
        const bool mirrored = c.status == QLatin1String("status.mirroring");
        EXPECT_EQ(m.connectionAddress().isEmpty(), mirrored);
        if (c.connects.isEmpty()) {
            EXPECT_TRUE(tools_->calls.isEmpty());
        }
        if (c.status == QLatin1String("error.connect") && tools_->listed.size() == 1) {
            EXPECT_EQ(tools_->callsTo(QStringLiteral("devices")).last().at - start, 4500ms);
        }
    }
}

TEST_F(PairingFlowTest, KeyboardSettingsAnswerCountsOnlyForItsMirror)
{
    auto& m = model();
    m.openKeyboardSettings();
    settle();
    EXPECT_TRUE(tools_->calls.isEmpty()) << "nothing to open without a mirror";

    for (const bool opened : {true, false}) {
        tools_->keyboardSettingsOpened = opened;
        mirrorRunningFor(1s);
        m.openKeyboardSettings();
        clock_.advance(1s);
        EXPECT_EQ(m.status().key(), opened ? "status.mirroring" : "error.keyboard_settings");
        m.closeMirror();
    }

    // The answer arrives after the mirror was closed and another one started.
    tools_->latency.insert(QStringLiteral("openKeyboardSettings"), 3s);
    tools_->keyboardSettingsOpened = false;
    mirrorRunningFor(1s);
    m.openKeyboardSettings();
    clock_.advance(1s);
    m.closeMirror();
    mirrorRunningFor(1s);
    statusTrail();
    clock_.advance(5s);
    EXPECT_TRUE(statusTrail().isEmpty());
    EXPECT_EQ(m.status().key(), "status.mirroring");
}

TEST_F(PairingFlowTest, EarlyDiscoveryNeverFails)
{
    auto& m = model();
    tools_->failures.insert(QStringLiteral("services"),
                            std::make_exception_ptr(MirrorError(MirrorError::toolsMissing)));
    testing::LogCapture log;
    statusTrail();
    auto outcome = testing::runToEnd(m.preparePairingDiscovery());
    ASSERT_TRUE(outcome && outcome->succeeded());
    EXPECT_TRUE(testing::mentions(log, QStringLiteral("Initial wireless discovery unavailable")));
    EXPECT_TRUE(statusTrail().isEmpty());
    EXPECT_FALSE(m.busy());
}

} // namespace
} // namespace lumatra
