#include "discovery/BonjourDiscovery.h"
#include "support/AvahiLab.h"
#include "support/EventLoopWait.h"
#include "support/LogCapture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::AvahiLab;
using testing::waitUntil;

const QString pairing = WirelessService::pairing;
const QString connection = WirelessService::connection;

std::string describe(const QList<WirelessService>& services)
{
    QStringList lines;
    for (const auto& s : services)
        lines.append(s.name + u' ' + s.type + u' ' + s.address);
    return "discovered: [" + lines.join(QStringLiteral(", ")).toStdString() + "]";
}

class BonjourDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = AvahiLab::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        lab.emplace();
    }

    BonjourDiscovery& discovery()
    {
        if (!browser)
            browser.emplace(Clock::system(), lab->deskBus());
        return *browser;
    }

    // Waits until `discovered` holds exactly `expected`.
    bool discovers(const QSet<WirelessService>& expected)
    {
        return waitUntil(
            [&] {
                const QList<WirelessService> found = discovery().discovered();
                return QSet<WirelessService>(found.begin(), found.end()) == expected;
            },
            15s);
    }

    std::optional<AvahiLab> lab;
    std::optional<BonjourDiscovery> browser; // goes before the lab
};

TEST_F(BonjourDiscoveryTest, FindsAndResolvesBothTypesToTheirIPv4Addresses)
{
    const int phone = lab->addPhone();
    lab->startDesk();
    testing::LogCapture log;
    // One announced before browsing starts, one after.
    lab->publish(phone, "ADB-R5CT30-Pixel", pairing, 37001);
    discovery().start();
    lab->publish(phone, "ADB-R5CT30-Pixel", connection, 41001);

    // The phone also announces its link-local IPv6 address; the IPv4 one wins.
    ASSERT_TRUE(discovers({{"adb-r5ct30-pixel", pairing, "10.77.1.2:37001"},
                           {"adb-r5ct30-pixel", connection, "10.77.1.2:41001"}}))
        << describe(discovery().discovered());
    EXPECT_TRUE(discovery().isRunning());
    for (const char* line : {"Bonjour resolved _adb-tls-pairing._tcp on port 37001",
                             "Bonjour resolved _adb-tls-connect._tcp on port 41001"})
        EXPECT_TRUE(log.contains(QtInfoMsg, "lumatra.connection", line)) << line;
}

TEST_F(BonjourDiscoveryTest, ReachesAPhoneWithOnlyAnIPv6AddressInBrackets)
{
    const int phone = lab->addPhone(AvahiLab::Link::ipv6Only);
    lab->startDesk();
    lab->publish(phone, "adb-v6only", connection, 41001);
    discovery().start();

    EXPECT_TRUE(discovers({{"adb-v6only", connection, "[fd77:1::2]:41001"}}))
        << describe(discovery().discovered());
}

TEST_F(BonjourDiscoveryTest, DropsAPhoneThatStopsPublishing)
{
    const int phone = lab->addPhone();
    lab->startDesk();
    const int publisher = lab->publish(phone, "adb-leaving", connection, 41001);
    discovery().start();
    ASSERT_TRUE(discovers({{"adb-leaving", connection, "10.77.1.2:41001"}}));
    int changes = 0;
    QObject::connect(&discovery(), &BonjourDiscovery::discoveredChanged, [&] { ++changes; });

    lab->end(publisher);

    EXPECT_TRUE(discovers({})) << describe(discovery().discovered());
    EXPECT_GE(changes, 1);
}

// mDNS names are case-insensitive, so the two spellings can only come from
// two phones on two links to the desk: the second one must not count.
TEST_F(BonjourDiscoveryTest, CountsAnInstanceReportedInOtherLetterCaseOnce)
{
    const int first = lab->addPhone();
    const int second = lab->addPhone();
    lab->startDesk();
    discovery().start();
    lab->publish(first, "Pixel-7", connection, 41001);
    ASSERT_TRUE(discovers({{"pixel-7", connection, "10.77.1.2:41001"}}));

    lab->publish(second, "PIXEL-7", connection, 41002);
    // Announced after the other spelling over the same link: once it is
    // resolved, that report has been handled too.
    lab->publish(second, "adb-sentinel", connection, 41003);

    EXPECT_TRUE(discovers({{"pixel-7", connection, "10.77.1.2:41001"},
                           {"adb-sentinel", connection, "10.77.2.2:41003"}}))
        << describe(discovery().discovered());
}

TEST_F(BonjourDiscoveryTest, StopForgetsEverythingAtOnceAndStartBrowsesAfresh)
{
    const int phone = lab->addPhone();
    lab->startDesk();
    lab->publish(phone, "adb-stop", pairing, 37001);
    lab->publish(phone, "adb-stop", connection, 41001);
    const QSet<WirelessService> both{{"adb-stop", pairing, "10.77.1.2:37001"},
                                     {"adb-stop", connection, "10.77.1.2:41001"}};
    discovery().start();
    ASSERT_TRUE(discovers(both));

    discovery().stop();
    EXPECT_TRUE(discovery().discovered().isEmpty());
    EXPECT_FALSE(discovery().isRunning());

    discovery().start();
    EXPECT_TRUE(discovers(both)) << describe(discovery().discovered());
}

TEST_F(BonjourDiscoveryTest, FindsNothingWithoutADaemonAndFindsServicesOnceOneRuns)
{
    const int phone = lab->addPhone();
    lab->publish(phone, "adb-late", connection, 41001);

    discovery().start();
    EXPECT_TRUE(discovery().discovered().isEmpty());

    lab->startDesk();
    discovery().start();
    EXPECT_TRUE(discovers({{"adb-late", connection, "10.77.1.2:41001"}}))
        << describe(discovery().discovered());
}

TEST_F(BonjourDiscoveryTest, StartDoesNotWaitForAStuckDaemon)
{
    const int phone = lab->addPhone();
    lab->startDesk();
    lab->publish(phone, "adb-stuck", connection, 41001);
    const pid_t daemon = *lab->deskDaemon();
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);

    // A client that waits for the daemon's answers would sit here for the
    // D-Bus call time-out (25 s).
    const auto before = std::chrono::steady_clock::now();
    discovery().start();
    const auto spent = std::chrono::steady_clock::now() - before;
    ::kill(daemon, SIGCONT);
    EXPECT_LT(spent, 5s);

    EXPECT_TRUE(discovers({{"adb-stuck", connection, "10.77.1.2:41001"}}))
        << describe(discovery().discovered());
}

TEST_F(BonjourDiscoveryTest, ComesBackByItselfAfterTheDaemonRestarts)
{
    const int phone = lab->addPhone();
    lab->startDesk();
    lab->publish(phone, "adb-restart", connection, 41001);
    const QSet<WirelessService> found{{"adb-restart", connection, "10.77.1.2:41001"}};
    discovery().start();
    ASSERT_TRUE(discovers(found));

    lab->stopDesk();
    ASSERT_TRUE(discovers({})) << describe(discovery().discovered());
    lab->startDesk();

    EXPECT_TRUE(discovers(found)) << describe(discovery().discovered());
}

} // namespace
} // namespace lumatra
