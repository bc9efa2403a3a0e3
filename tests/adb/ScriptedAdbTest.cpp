// Service listing and pairing through ADBTools with the fake adb, for what
// Debian's adb cannot show: a list of announced services (it is built without
// mDNS) and a successful pairing (no real phone here).

#include "async/ManualClock.h"
#include "support/adb/RealAdbTest.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "tools/adb/ADBTools.h"
#include "tools/adb/MirrorError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::failureOf;
using testing::outcomeOf;
using testing::prints;
using testing::rule;
using testing::waitUntil;

// The folder and checks of the real-adb tests, with adb replaced by the fake.
class ScriptedAdb : public testing::RealAdbTest {
protected:
    // `rules` first, then a server that runs until it is terminated and
    // answers the readiness probe; anything else fails.
    void script(const QList<QJsonObject>& rules)
    {
        QJsonArray all;
        for (const QJsonObject& r : rules)
            all.append(r);
        all.append(rule({QStringLiteral("-L")}, {{QStringLiteral("hang"), true}}));
        all.append(rule({QStringLiteral("devices")}));
        folder.useFake(QStringLiteral("adb"),
                       {{QStringLiteral("rules"), all},
                        {QStringLiteral("default"), QJsonObject{{QStringLiteral("exit"), 1}}}});
    }

    void scriptServices(const QString& output, int exit = 0)
    {
        script({rule({QStringLiteral("mdns"), QStringLiteral("services")}, prints(output, exit))});
    }

    void scriptPairing(QJsonObject behaviour)
    {
        behaviour.insert(QStringLiteral("readStdin"), true);
        script({rule({QStringLiteral("pair")}, behaviour)});
    }

    QList<QJsonObject> runsOf(const QString& command) const
    {
        QList<QJsonObject> runs;
        for (const QJsonObject& record : folder.records(QStringLiteral("adb"))) {
            if (record[QStringLiteral("argv")].toArray().first().toString() == command)
                runs.append(record);
        }
        return runs;
    }
};

// Debian's adb is built without mDNS. No discovery is handed in here, so
// nothing stands beside adb's answer.
TEST_F(ScriptedAdb, ServicesFromAdbWithoutMdnsAreBonjoursAlone)
{
    const struct {
        const char* label;
        QJsonObject answer;
    } cases[] = {
        {"adb 34: an empty list", prints(QStringLiteral("List of discovered mdns services\n\n"))},
        {"adb 29: no such command",
         {{QStringLiteral("stderr"), QStringLiteral("adb: unknown command mdns\n")},
          {QStringLiteral("exit"), 1}}},
        // What adb prints on a failed listing is never taken as services.
        {"a failed listing", prints(QStringLiteral("adb-x\t_adb-tls-connect._tcp\t10.0.0.7:37513\n"), 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script({rule({QStringLiteral("mdns"), QStringLiteral("services")}, c.answer)});
        const auto services = outcomeOf(tools.services());
        ASSERT_TRUE(services.succeeded());
        EXPECT_TRUE(services.get().isEmpty());
    }
}

TEST_F(ScriptedAdb, ServicesParsesAndMergesAdbsList)
{
    scriptServices(QStringLiteral(
        "List of discovered mdns services\r\n"
        "adb-R58M123ABC-XyZ12a\t_adb-tls-connect._tcp.\t192.168.1.20:37513\r\n"
        "adb-R58M123ABC-XyZ12a\t_adb-tls-pairing._tcp.\t192.168.1.20:41235\r\n"
        "adb-r58m123abc-xyz12a.local.\t_adb-tls-connect._tcp\t192.168.1.20:+37513\r\n"
        "adb-other\t_adb-tls-connect._tcp\tpixel.lan:5555\r\n"
        "adb-other\t_adb-tls-connect._tcp\t192.168.1.30:5555\textra\r\n"));
    const auto services = outcomeOf(tools.services());
    ASSERT_TRUE(services.succeeded());
    const QList<WirelessService> expected{
        {"adb-r58m123abc-xyz12a", WirelessService::connection, "192.168.1.20:37513"},
        {"adb-r58m123abc-xyz12a", WirelessService::pairing, "192.168.1.20:41235"},
    };
    EXPECT_EQ(services.get(), expected);
    const auto runs = runsOf(QStringLiteral("mdns"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0][QStringLiteral("argv")].toArray(),
              (QJsonArray{QStringLiteral("mdns"), QStringLiteral("services")}));
}

TEST_F(ScriptedAdb, AddressOfADeviceComesFromItsTransportOrItsConnectService)
{
    const auto addressOf = [&](const QString& transport) {
        const auto outcome = outcomeOf(tools.address(WirelessDevice{transport, {}}));
        EXPECT_TRUE(outcome.succeeded()) << "address never fails";
        return outcome.succeeded() ? outcome.get() : std::nullopt;
    };

    // A numeric transport is its own address: no server is needed for it.
    folder.remove(QStringLiteral("adb"));
    EXPECT_EQ(addressOf(QStringLiteral("10.0.0.7:05555")), QStringLiteral("10.0.0.7:5555"));
    // Otherwise services is asked, whose failure (tools missing) is none.
    EXPECT_EQ(addressOf(QStringLiteral("adb-x._adb-tls-connect._tcp")), std::nullopt);

    // The pairing service of the same phone comes first and must not be taken.
    scriptServices(QStringLiteral("adb-x\t_adb-tls-pairing._tcp\t10.0.0.7:41235\n"
                                  "adb-x\t_adb-tls-connect._tcp\t10.0.0.7:37513\n"));
    EXPECT_EQ(addressOf(QStringLiteral("ADB-X._adb-tls-connect._tcp.local.")),
              QStringLiteral("10.0.0.7:37513"));
    EXPECT_EQ(addressOf(QStringLiteral("adb-y._adb-tls-connect._tcp")), std::nullopt);
}

// A real phone's success cannot be had here; its failures come from the real
// adb (PairingTest).
TEST_F(ScriptedAdb, PairReportsTheIdentifierOfASuccess)
{
    const std::optional<QString> none;
    const struct {
        const char* label;
        QString output;
        std::optional<QString> guid;
    } cases[] = {
        {"paired with an identifier",
         "Enter pairing code: Successfully paired to 10.0.0.7:41235 "
         "[guid=adb-R58M123ABC-XyZ12a]\n",
         "adb-R58M123ABC-XyZ12a"},
        {"paired without one", "Successfully paired to 10.0.0.7:41235\n", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scriptPairing(prints(c.output));
        const auto outcome =
            outcomeOf(tools.pair(QStringLiteral("10.0.0.7:41235"), QStringLiteral("482915")));
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.get(), c.guid);
    }
}

TEST_F(ScriptedAdb, PairingSecretGoesToStandardInputOnly)
{
    // The typed six digits, and the password of a scanned QR code.
    const QString code = QStringLiteral("482915");
    const QString password = QStringLiteral("Xy12ab34Cd56ef78");
    const struct {
        const char* label;
        QString secret;
        std::function<Task<std::optional<QString>>()> submit;
    } cases[] = {
        {"code", code, [&] { return tools.pair(QStringLiteral("10.0.0.7:41235"), code); }},
        {"QR password", password,
         [&] { return tools.pairWithQRCode(QStringLiteral("10.0.0.7:41235"), password); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scriptPairing(prints(QStringLiteral("Successfully paired [guid=adb-x]\n")));
        testing::LogCapture log;
        const auto before = runsOf(QStringLiteral("pair")).size();
        ASSERT_TRUE(outcomeOf(c.submit()).succeeded());

        const auto runs = runsOf(QStringLiteral("pair"));
        ASSERT_EQ(runs.size(), before + 1);
        EXPECT_EQ(runs.last()[QStringLiteral("argv")].toArray(),
                  (QJsonArray{QStringLiteral("pair"), QStringLiteral("10.0.0.7:41235")}));
        EXPECT_EQ(runs.last()[QStringLiteral("stdin")].toString(), c.secret + u'\n');
        for (const QJsonObject& record : folder.records(QStringLiteral("adb"))) {
            const QJsonObject withoutInput = [&] {
                QJsonObject r = record;
                r.remove(QStringLiteral("stdin"));
                return r;
            }();
            EXPECT_FALSE(QJsonDocument(withoutInput).toJson().contains(c.secret.toUtf8()))
                << "the secret reached an argument or the environment";
        }

        EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("lumatra.connection"),
                                 QStringLiteral("Submitting wireless pairing request to port 41235")));
        for (const auto& entry : log.entries())
            EXPECT_FALSE(entry.message.contains(c.secret)) << "logged: " << qPrintable(entry.message);
    }
}

TEST_F(ScriptedAdb, AQRPasswordOutsideTheSafeAlphabetRunsNothing)
{
    scriptPairing(prints(QStringLiteral("Successfully paired\n")));
    for (const QString& password : {QStringLiteral("abc\n123456"), QStringLiteral("-v12345"),
                                    QStringLiteral("12345")}) {
        SCOPED_TRACE(password.toStdString());
        const auto outcome =
            outcomeOf(tools.pairWithQRCode(QStringLiteral("10.0.0.7:41235"), password));
        EXPECT_EQ(failureOf<MirrorError>(outcome), MirrorError(MirrorError::invalidCode));
    }
    EXPECT_TRUE(runsOf(QStringLiteral("pair")).isEmpty());
}

// A failed listing is the server failing, even when it printed devices.
TEST_F(ScriptedAdb, DeviceListThatExitsNonZeroIsAdbUnavailable)
{
    script({rule({QStringLiteral("devices"), QStringLiteral("-l")},
                 prints(QStringLiteral("List of devices attached\n10.0.0.7:5555\tdevice\n"), 1))});
    EXPECT_EQ(failureOf<MirrorError>(outcomeOf(tools.devices())),
              MirrorError(MirrorError::adbUnavailable));
}

// A server that never listens is probed once at once, then its port is
// tried every 5 ms (no process), and it is given up at exactly 4 s.
TEST_F(ScriptedAdb, SilentServerIsGivenUpAfterFourSecondsOfChecks)
{
    folder.useFake(QStringLiteral("adb"),
                   {{QStringLiteral("rules"),
                     QJsonArray{rule({QStringLiteral("-L")}, {{QStringLiteral("hang"), true}})}},
                    {QStringLiteral("default"), QJsonObject{{QStringLiteral("exit"), 1}}}});
    ManualClock clock;
    ADBTools silent{folder.path(), nullptr, clock, folder.environment()};
    std::optional<Outcome<void>> ready;
    auto startup = Operation<void>::start(silent.ensureServer(),
                                          [&](const Outcome<void>& o) { ready.emplace(o); });
    const auto begun = clock.now();
    // The probe runs first, at once, and once more right after it fails (its
    // time-out of 1 s is a timer too).
    ASSERT_TRUE(waitUntil([&] { return runsOf(QStringLiteral("devices")).size() == 2; }));
    // Between checks the start-up sleeps, its only timer.
    for (int sleeps = 0; !ready; ++sleeps) {
        ASSERT_LE(sleeps, 5000) << "still checking after 5 s";
        ASSERT_TRUE(waitUntil([&] { return ready || clock.nextDeadline() == clock.now() + 1ms; }))
            << "no 1 ms sleep after " << sleeps << " checks";
        if (ready)
            break;
        clock.advance(1ms);
    }
    EXPECT_EQ(failureOf<MirrorError>(*ready), MirrorError(MirrorError::adbUnavailable));
    EXPECT_EQ(clock.now() - begun, 4s);
    EXPECT_EQ(runsOf(QStringLiteral("devices")).size(), 2)
        << "after the second, a port that takes no connection is not probed with a process";
    EXPECT_FALSE(silent.server());
}

TEST_F(ScriptedAdb, PairingPastFifteenSecondsTimesOut)
{
    ManualClock clock;
    ADBTools slow{folder.path(), nullptr, clock, folder.environment()};
    scriptPairing({{QStringLiteral("hang"), true}});

    std::optional<Outcome<void>> ready;
    auto startup = Operation<void>::start(slow.ensureServer(),
                                          [&](const Outcome<void>& o) { ready.emplace(o); });
    // The start-up probes the server at once, and it answers.
    ASSERT_TRUE(waitUntil([&] { return ready.has_value(); }));
    ASSERT_TRUE(ready->succeeded());

    std::optional<Outcome<std::optional<QString>>> paired;
    auto pairing = Operation<std::optional<QString>>::start(
        slow.pair(QStringLiteral("10.0.0.7:41235"), QStringLiteral("482915")),
        [&](const Outcome<std::optional<QString>>& o) { paired.emplace(o); });
    // Its time-out is the one timer left once the start-up is through.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));

    clock.advance(15s - 1ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(paired) << "ended before its 15 seconds";
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return paired.has_value(); }));
    EXPECT_EQ(failureOf<MirrorError>(*paired), MirrorError(MirrorError::pairingTimedOut));
    slow.stop();
}

TEST_F(ScriptedAdb, ServerThatDiesDuringPairingIsAdbUnavailable)
{
    // adb's own answer would say "protocol fault"; the dead server outranks it.
    // The pairing client is held until the server is seen dead.
    const QString release = folder.path() + QStringLiteral("/release-pairing");
    QJsonObject heldFault = prints(QStringLiteral("error: protocol fault\n"), 1);
    heldFault.insert(QStringLiteral("waitForFile"), release);
    scriptPairing(heldFault);

    std::optional<Outcome<std::optional<QString>>> paired;
    auto pairing = Operation<std::optional<QString>>::start(
        tools.pair(QStringLiteral("10.0.0.7:41235"), QStringLiteral("482915")),
        [&](const Outcome<std::optional<QString>>& o) { paired.emplace(o); });
    ASSERT_TRUE(waitUntil([&] { return !runsOf(QStringLiteral("pair")).isEmpty(); }));
    ASSERT_TRUE(tools.server());
    const ChildProcess* server = tools.server();
    ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return server->exit().has_value(); }));
    EXPECT_FALSE(paired) << "ended before the client answered";

    QFile file(release);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(waitUntil([&] { return paired.has_value(); }));
    EXPECT_EQ(failureOf<MirrorError>(*paired), MirrorError(MirrorError::adbUnavailable));
}

} // namespace
} // namespace lumatra
