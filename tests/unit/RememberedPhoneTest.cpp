// Finding the remembered phone again, recording it and reopening its mirror.

#include "controller/PhoneSearch.h"
#include "controller/WaitForMatch.h"
#include "controller/RememberedPhoneStore.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/controller/ControllerTest.h"
#include "support/controller/ScriptedPhone.h"
#include "tools/adb/PhoneName.h"
#include "tools/process/CommandFailure.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumatra {

void PrintTo(const RememberedPhone& p, std::ostream* out)
{
    auto field = [](const std::optional<QString>& v) { return v ? v->toStdString() : "none"; };
    *out << "{" << field(p.transport) << ", " << field(p.identity) << ", " << field(p.guid) << ", "
         << field(p.model) << ", " << field(p.address) << "}";
}

namespace {

using namespace std::chrono_literals;
using testing::ScriptedTools;

const QString serialA = testing::scriptedPhone::serial;
const QString serialB = QStringLiteral("R5CT30BBBBB");
// The phone's connection identifier, as stored (canonical) and as adb names its transport.
const QString guidA = testing::scriptedPhone::storedGUID;
const QString mdnsA = testing::scriptedPhone::transport;
const QString addressA = QStringLiteral("192.168.1.20:37001");
const QString addressA2 = QStringLiteral("192.168.1.20:41234");
const QString addressB = QStringLiteral("192.168.1.30:37001");

WirelessService connectService(const QString& guid, const QString& address)
{
    return {guid, WirelessService::connection, address};
}

class RememberedPhoneTest : public testing::ControllerTest {
protected:
    void remember(const RememberedPhone& phone)
    {
        SettingsFile store(settingsPath());
        RememberedPhoneStore(store).write(phone);
    }

    RememberedPhone stored() const
    {
        SettingsFile store(settingsPath());
        return RememberedPhoneStore(store).phone();
    }

    // One search pass over the controller's tools and settings file.
    Outcome<PhoneSearch::Pass> pass()
    {
        model();
        SettingsFile settings(settingsPath());
        const RememberedPhoneStore store(settings);
        PhoneSearch search(*tools_, clock_, store);
        auto outcome = testing::runToEnd(search.rememberedDevice());
        EXPECT_TRUE(outcome) << "the pass did not end";
        return outcome ? *outcome
                       : Outcome<PhoneSearch::Pass>::failure(std::make_exception_ptr(Cancelled()));
    }

    QStringList connected() const
    {
        QStringList addresses;
        for (const auto& call : tools_->callsTo(QStringLiteral("connect"))) {
            EXPECT_EQ(call.arguments.value(1), "3") << "a search connects with a 3-second time-out";
            addresses.append(call.arguments.value(0));
        }
        return addresses;
    }

    Clock::Duration since(Clock::TimePoint start, const ScriptedTools::Call& call) const
    {
        return call.at - start;
    }
};

TEST_F(RememberedPhoneTest, IdentifierAndAddressFallBackOnTheTransport)
{
    struct Case {
        RememberedPhone stored;
        std::optional<QString> guid;
        std::optional<QString> address;
    };
    const Case cases[] = {
        {{mdnsA, {}, QStringLiteral("kept-guid"), {}, addressA2}, QStringLiteral("kept-guid"), addressA2},
        {{mdnsA, {}, {}, {}, {}}, guidA, std::nullopt},
        {{addressA, {}, {}, {}, {}}, std::nullopt, addressA},
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        EXPECT_EQ(c.stored.connectionIdentifier(), c.guid);
        EXPECT_EQ(c.stored.lastAddress(), c.address);
        model_.reset();
        QSettings(settingsPath(), QSettings::IniFormat).clear();
        remember(c.stored);
        EXPECT_EQ(model().rememberedGUID(), c.guid);
    }
}

// One pass over what adb lists, what is announced and what answers a connect.
TEST_F(RememberedPhoneTest, SearchPass)
{
    const WirelessDevice listedA{addressA, testing::scriptedPhone::listedModel};
    const WirelessDevice listedMdnsA{mdnsA, testing::scriptedPhone::listedModel};
    struct Case {
        const char* name;
        RememberedPhone stored;
        std::function<void(ScriptedTools&)> script;
        std::optional<QString> found;
        bool sawOtherPhone;
        QStringList connects;
    };
    const Case cases[] = {
        {"the stored serial among the listed phones: no connect",
         {{}, serialA, {}, {}, addressA2},
         [&](ScriptedTools& t) { t.listPhone(listedA, serialA); }, addressA, false, {}},
        {"another serial is never accepted, whatever its identifier",
         {{}, serialA, guidA, {}, {}},
         [&](ScriptedTools& t) { t.listPhone(listedMdnsA, serialB); }, std::nullopt, true, {}},
        {"no serial readable: the identifier and an answer suffice",
         {{}, serialA, guidA, {}, {}},
         [&](ScriptedTools& t) { t.listPhone(listedMdnsA, std::nullopt); }, mdnsA, false, {}},
        {"no identity: a phone with the identifier that does not answer is passed over",
         {mdnsA, {}, {}, {}, {}},
         [&](ScriptedTools& t) {
             t.listPhone(listedMdnsA, serialA);
             t.unresponsive.insert(mdnsA);
         },
         std::nullopt, false, {}},
        {"no identity: the announced address is connected and the pass ends there",
         {{}, {}, guidA, {}, {}},
         [&](ScriptedTools& t) {
             t.announced = {connectService(guidA, addressA2), connectService(guidA, addressB)};
             t.reachable.insert(addressA2, {addressA2, testing::scriptedPhone::listedModel});
         },
         std::nullopt, false, {addressA2}},
        {"an address already listed is not connected again",
         {{}, serialA, {}, {}, addressB},
         [&](ScriptedTools& t) { t.listPhone({addressB, QStringLiteral("Other")}, serialB); },
         std::nullopt, true, {}},
        {"the last address, equal to a service's, is tried once in the service's place",
         {{}, serialA, guidA, {}, addressA2},
         [&](ScriptedTools& t) {
             t.announced = {
                 connectService(guidA, addressA),
                 {guidA, WirelessService::pairing, QStringLiteral("192.168.1.20:39999")},
                 connectService(QStringLiteral("adb-other-zzzzzz"), addressB),
                 connectService(guidA, addressA2),
             };
         },
         std::nullopt, false, {addressA, addressA2}},
        {"services failing leave the last address",
         {{}, serialA, guidA, {}, addressA2},
         [&](ScriptedTools& t) {
             t.announced = {connectService(guidA, addressA)};
             t.failures.insert(QStringLiteral("services"),
                               std::make_exception_ptr(CommandFailure(CommandFailure::timedOut)));
         },
         std::nullopt, false, {addressA2}},
        {"found at its last address, taken from a numeric transport",
         {addressA2, serialA, {}, {}, {}},
         [&](ScriptedTools& t) {
             t.reachable.insert(addressA2, {addressA2, testing::scriptedPhone::listedModel});
             t.setIdentity(addressA2, serialA);
         },
         addressA2, false, {addressA2}},
        {"another phone at the last address",
         {{}, serialA, {}, {}, addressA2},
         [&](ScriptedTools& t) {
             t.reachable.insert(addressA2, {addressA2, QStringLiteral("Other")});
             t.setIdentity(addressA2, serialB);
         },
         std::nullopt, true, {addressA2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        QSettings(settingsPath(), QSettings::IniFormat).clear();
        remember(c.stored);
        model();
        c.script(*tools_);
        const auto outcome = pass();
        ASSERT_TRUE(outcome.succeeded());
        const auto result = outcome.get();
        EXPECT_EQ(result.device ? std::optional(result.device->transport) : std::nullopt, c.found);
        EXPECT_EQ(result.sawOtherPhone, c.sawOtherPhone);
        EXPECT_EQ(connected(), c.connects);
        if (!c.stored.identity) {
            EXPECT_TRUE(tools_->callsTo(QStringLiteral("property")).isEmpty())
                << "without an identity no serial is read";
        }
    }
}

TEST_F(RememberedPhoneTest, PassNeedsAnIdentityOrAnIdentifier)
{
    remember({QStringLiteral("192.168.1.20:37001"), {}, {}, QStringLiteral("Pixel 8"), addressA});
    const auto outcome = pass();
    EXPECT_EQ(testing::failureOf<MirrorError>(outcome), MirrorError::identityNeeded);
    EXPECT_TRUE(tools_->calls.isEmpty());
}

TEST_F(RememberedPhoneTest, WaitForMatchPollsUntilItsDeadline)
{
    struct Case {
        Clock::Duration matchTakes;
        std::vector<Clock::Duration> calls;
        Clock::Duration endsAt;
    };
    const Case cases[] = {
        {0ms, {0ms, 750ms, 1500ms, 2250ms, 3000ms, 3750ms}, 4500ms},
        // The match's own time adds to the interval; the last call starts before the deadline.
        {500ms, {0ms, 1250ms, 2500ms, 3750ms}, 5000ms},
    };
    for (const auto& c : cases) {
        const auto start = clock_.now();
        std::vector<Clock::Duration> calls;
        std::optional<Clock::Duration> endedAt;
        std::function<Task<std::optional<int>>()> match = [&]() -> Task<std::optional<int>> {
            calls.push_back(clock_.now() - start);
            co_await clock_.sleep(c.matchTakes);
            co_return std::nullopt;
        };
        auto op = Operation<std::optional<int>>::start(
            waitForMatch<int>(clock_, 4, match), [&](const Outcome<std::optional<int>>& outcome) {
                EXPECT_FALSE(outcome.get());
                endedAt = clock_.now() - start;
            });
        clock_.advance(10s);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(endedAt, c.endsAt);
    }
}

TEST_F(RememberedPhoneTest, OpenRememberedNeedsTheExternalDisplayItPrefers)
{
    storeSetting(QStringLiteral("preferExternalDisplay"), true);
    remember({{}, serialA, {}, QStringLiteral("Pixel 8"), addressA});
    auto& m = model();
    notices_.clear();
    m.openRemembered();
    settle();
    EXPECT_EQ(m.status().key(), "error.secondary_display");
    EXPECT_EQ(notices_, (std::vector<Property>{Property::status}));
    EXPECT_FALSE(m.isOperationRunning());
    EXPECT_TRUE(tools_->calls.isEmpty());
}

TEST_F(RememberedPhoneTest, OpenRememberedGivesUpAfter24Seconds)
{
    struct Case {
        bool otherPhoneAnswers;
        const char* error;
    };
    for (const Case c : {Case{true, "error.wrong_device"}, Case{false, "error.no_device"}}) {
        SCOPED_TRACE(c.error);
        model_.reset();
        remember({{}, serialA, {}, QStringLiteral("Pixel 8"), {}});
        auto& m = model();
        if (c.otherPhoneAnswers)
            tools_->listPhone({addressB, QStringLiteral("Other")}, serialB);
        const auto start = clock_.now();
        m.openRemembered();
        clock_.advance(30s);
        EXPECT_EQ(statusTrail(), (QStringList{"status.finding", c.error}));
        EXPECT_FALSE(m.busy() || m.wantsMirror());
        const auto passes = tools_->callsTo(QStringLiteral("devices"));
        ASSERT_EQ(passes.size(), 32);
        EXPECT_EQ(since(start, passes.last()), 23250ms);
        EXPECT_TRUE(tools_->launches.isEmpty());
    }
}

TEST_F(RememberedPhoneTest, OpenRememberedMirrorsAndRecordsThePhone)
{
    remember({mdnsA, serialA, guidA, QStringLiteral("Old name"), addressA});
    auto& m = model();
    // The phone moved: it answers only at its newly announced address.
    tools_->announced = {connectService(guidA, addressA2)};
    tools_->reachable.insert(addressA2, {addressA2, testing::scriptedPhone::listedModel});
    tools_->setIdentity(addressA2, serialA, testing::scriptedPhone::model);
    m.openRemembered();
    clock_.advance(1s);
    EXPECT_EQ(statusTrail(), (QStringList{"status.finding", "status.mirroring"}));
    ASSERT_EQ(tools_->launches.size(), 1);
    EXPECT_EQ(tools_->launches[0].device, (WirelessDevice{addressA2, testing::scriptedPhone::model}));
    EXPECT_EQ(m.deviceName(), testing::scriptedPhone::model);
    EXPECT_EQ(stored(), (RememberedPhone{addressA2, serialA, guidA, testing::scriptedPhone::model,
                                         addressA2}));
    // The search read the serial; the open takes it from there.
    const auto serialReads = std::count_if(
        tools_->calls.begin(), tools_->calls.end(), [](const testing::ScriptedTools::Call& call) {
            return call.name == u"property" && call.arguments.value(1) == u"ro.serialno";
        });
    EXPECT_EQ(serialReads, 1);
}

// What `open` keeps of the old record, by what the new phone tells.
// The name a phone gives itself reaches the title, the views and the file
// only as one bounded line; a hostile name already in the file is cleaned too.
TEST_F(RememberedPhoneTest, TheNameShownAndStoredIsTheCleanedOne)
{
    remember({mdnsA, serialA, guidA, QStringLiteral("Old\nname\u0007"), addressA});
    EXPECT_EQ(model().deviceName(), "Old name");
    auto& m = model();
    tools_->announced = {connectService(guidA, addressA)};
    tools_->reachable.insert(addressA, {addressA, testing::scriptedPhone::listedModel});
    const QString hostile = QStringLiteral("<b>Evil</b>\n\u202E") + QString(200000, u'x');
    tools_->setIdentity(addressA, serialA, hostile);
    m.openRemembered();
    clock_.advance(1s);
    ASSERT_EQ(tools_->launches.size(), 1);
    const QString shown = PhoneName::cleaned(hostile);
    EXPECT_EQ(shown.size(), PhoneName::limit);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("<b>Evil</b> xxx")));
    EXPECT_EQ(tools_->launches[0].device.name, shown);
    EXPECT_EQ(m.deviceName(), shown);
    EXPECT_EQ(storedValue(QStringLiteral("lastDeviceModel")).toString(), shown);
}

TEST_F(RememberedPhoneTest, OpenCarriesOverOnlyWhatBelongsToTheSamePhone)
{
    const QString otherGUID = QStringLiteral("adb-r5ct30bbbbb-zyxwvu");
    struct Case {
        const char* name;
        RememberedPhone before;
        WirelessDevice device;
        std::optional<QString> serial;
        std::optional<QString> pairedGUID;
        bool reopening;
        RememberedPhone after;
    };
    const Case cases[] = {
        {"a serial always becomes the identity; another phone keeps no identifier",
         {mdnsA, serialA, guidA, QStringLiteral("A"), addressA}, {addressB, QStringLiteral("B")},
         serialB, std::nullopt, false, {addressB, serialB, {}, QStringLiteral("B"), addressB}},
        {"no serial, paired with the remembered identifier: identity kept",
         {mdnsA, serialA, guidA, QStringLiteral("A"), addressA}, {mdnsA, QStringLiteral("A")},
         std::nullopt, QStringLiteral("ADB-R5CT30AAAAA-AbCdEf."), false,
         {mdnsA, serialA, guidA, QStringLiteral("A"), addressA2}},
        {"no serial, paired with another identifier: identity removed",
         {mdnsA, serialA, guidA, QStringLiteral("A"), addressA}, {mdnsA, QStringLiteral("A")},
         std::nullopt, otherGUID, false, {mdnsA, {}, otherGUID, QStringLiteral("A"), addressA2}},
        {"no identifier, same transport: identity and identifier kept",
         {addressA, serialA, guidA, QStringLiteral("A"), addressA}, {addressA, QStringLiteral("A")},
         std::nullopt, std::nullopt, false, {addressA, serialA, guidA, QStringLiteral("A"), addressA}},
        {"no identifier, another transport: nothing carried over",
         {addressA, serialA, guidA, QStringLiteral("A"), addressA}, {addressB, QStringLiteral("B")},
         std::nullopt, std::nullopt, false, {addressB, {}, {}, QStringLiteral("B"), addressB}},
        {"reopening carries the identifier over",
         {mdnsA, serialA, guidA, QStringLiteral("A"), addressA}, {addressA2, QStringLiteral("A")},
         serialA, std::nullopt, true, {addressA2, serialA, guidA, QStringLiteral("A"), addressA2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        QSettings(settingsPath(), QSettings::IniFormat).clear();
        remember(c.before);
        model();
        tools_->setIdentity(c.device.transport, c.serial);
        tools_->addresses.insert(mdnsA, addressA2);
        const auto outcome = testing::runToEnd(model().session().open(c.device, c.pairedGUID, c.reopening, false));
        ASSERT_TRUE(outcome && outcome->succeeded());
        EXPECT_EQ(stored(), c.after);
    }
}

TEST_F(RememberedPhoneTest, OpenThatLaunchesNothingStoresNothing)
{
    const RememberedPhone before{mdnsA, serialA, guidA, QStringLiteral("Pixel 8"), addressA};
    remember(before);
    auto& m = model();
    tools_->setIdentity(addressB, serialB);

    // Reopening finds another phone at the address.
    auto outcome = testing::runToEnd(m.session().open({addressB, QStringLiteral("B")}, std::nullopt, true, false));
    EXPECT_EQ(testing::failureOf<MirrorError>(*outcome), MirrorError::wrongDevice);

    // The launch fails.
    tools_->startMirrorFailure = MirrorError::mirrorFailed;
    outcome = testing::runToEnd(m.session().open({addressB, QStringLiteral("B")}, std::nullopt, false, false));
    EXPECT_EQ(testing::failureOf<MirrorError>(*outcome), MirrorError::mirrorFailed);

    EXPECT_TRUE(tools_->launches.isEmpty());
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(m.mirroring());
}

// A close that lands while a tool call is under way stops the flow at its
// next check: no connect after the device that was being read or after the
// services were listed, no launch after the address was looked up.
TEST_F(RememberedPhoneTest, CloseDuringTheSearchOrBeforeTheLaunchStopsIt)
{
    for (const QString& interrupted :
         {QStringLiteral("property"), QStringLiteral("services"), QStringLiteral("address")}) {
        SCOPED_TRACE(interrupted.toStdString());
        model_.reset();
        QSettings(settingsPath(), QSettings::IniFormat).clear();
        const RememberedPhone before{{}, serialA, guidA, QStringLiteral("Pixel 8"), addressA2};
        remember(before);
        auto& m = model();
        if (interrupted == QLatin1String("property"))
            tools_->listPhone({addressB, QStringLiteral("Other")}, serialB);
        else if (interrupted == QLatin1String("address"))
            tools_->listPhone({addressA, QStringLiteral("Pixel 8")}, serialA);
        tools_->reachable.insert(addressA2, {addressA2, QStringLiteral("Pixel 8")});
        tools_->onCall = [&](const ScriptedTools::Call& call) {
            if (call.name == interrupted)
                m.closeMirror();
        };
        m.openRemembered();
        clock_.advance(30s);
        EXPECT_TRUE(tools_->callsTo(QStringLiteral("connect")).isEmpty());
        EXPECT_TRUE(tools_->launches.isEmpty());
        EXPECT_EQ(m.status().key(), "status.ready");
        EXPECT_FALSE(m.busy() || m.isOperationRunning());
        EXPECT_EQ(stored(), before);
    }
}

// A first mirror after pairing that adb failed at once gets one more try.
TEST_F(RememberedPhoneTest, FirstMirrorAfterPairingIsRetriedOnce)
{
    const WirelessDevice device{addressA, QStringLiteral("Pixel 8")};
    remember({addressA, serialA, {}, QStringLiteral("Pixel 8"), addressA});
    auto& m = model();
    tools_->listPhone(device, serialA);
    mirrorRunningFor(device, 2s, true);
    statusTrail();
    tools_->endLastMirror(1, "adb: error: failed to get feature set\nERROR: Server connection failed");
    settle();
    clock_.advance(1s);
    EXPECT_EQ(statusTrail(), (QStringList{"status.reconnecting", "status.mirroring"}));
    ASSERT_EQ(tools_->launches.size(), 2);
    EXPECT_EQ(tools_->launches[1].device, device);

    // The retry was not after pairing: the same end now fails.
    clock_.advance(1s);
    tools_->endLastMirror(1, "adb: error: failed to get feature set\nERROR: Server connection failed");
    settle();
    clock_.advance(10s);
    EXPECT_EQ(tools_->launches.size(), 2);
    EXPECT_EQ(m.status().key(), "error.mirror");
}

TEST_F(RememberedPhoneTest, FirstMirrorRetryGivesUpAfterFiveSeconds)
{
    const WirelessDevice device{addressA, QStringLiteral("Pixel 8")};
    remember({addressA, serialA, {}, QStringLiteral("Pixel 8"), addressA});
    auto& m = model();
    mirrorRunningFor(device, 2s, true);
    const auto start = clock_.now();
    tools_->endLastMirror(1, "adb: error: failed to get feature set");
    settle();
    clock_.advance(10s);
    EXPECT_EQ(m.status().key(), "error.mirror");
    EXPECT_FALSE(m.busy() || m.wantsMirror());
    const auto passes = tools_->callsTo(QStringLiteral("devices"));
    ASSERT_FALSE(passes.isEmpty());
    EXPECT_LT(since(start, passes.last()), 5s);
    EXPECT_EQ(tools_->launches.size(), 1);
}

} // namespace
} // namespace lumatra
