#include "discovery/BonjourDiscovery.h"
#include "support/avahi/AvahiLab.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

// The state letter of /proc/PID/stat ('T' while stopped), or 0.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (comm) S ...": the name may hold anything, so look after its last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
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

    // Waits until the desk's daemon reports the connection service `name`
    // over `protocol` ("IPv4", "IPv6") on each of `links`, as another client
    // hears it. The daemon tells its clients in the same order, so a browser
    // of ours that runs hears of them too before anything that happens next.
    ::testing::AssertionResult deskSees(const QString& name, const QList<int>& links,
                                        const QString& protocol = QStringLiteral("IPv4"))
    {
        QByteArray seen;
        const int browse =
            lab->runInDesk(QStringLiteral("avahi-browse"), {QStringLiteral("-p"), connection},
                           [&](const QByteArray& chunk) { seen += chunk; });
        const bool all = waitUntil(
            [&] {
                return std::all_of(links.begin(), links.end(), [&](int link) {
                    return seen.contains(
                        QStringLiteral("+;d%1;%2;%3;").arg(link).arg(protocol, name).toUtf8());
                });
            },
            15s);
        lab->end(browse);
        if (all)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the desk's daemon reported: " << seen.toStdString();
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
    const QObject scope; // the browser outlives `changes`
    QObject::connect(&discovery(), &BonjourDiscovery::discoveredChanged, &scope,
                     [&] { ++changes; });

    lab->end(publisher);

    EXPECT_TRUE(discovers({})) << describe(discovery().discovered());
    EXPECT_GE(changes, 1);
}

// Avahi reports a phone once per link and protocol: it stays listed while
// any of them still sees it, reached over one that does.
TEST_F(BonjourDiscoveryTest, KeepsAPhoneOnTwoLinksUntilItLeavesBoth)
{
    const int phone = lab->addPhone();
    const int otherLink = lab->addLink(phone);
    lab->startDesk();
    lab->publish(phone, "adb-two-links", connection, 41001);
    discovery().start();
    auto over = [](const QString& host) {
        return WirelessService{"adb-two-links", connection, host + QStringLiteral(":41001")};
    };
    ASSERT_TRUE(deskSees("adb-two-links", {phone, otherLink}));
    ASSERT_TRUE(waitUntil([&] { return discovery().discovered().size() == 1; }, 15s));
    const WirelessService first = discovery().discovered().constFirst();
    ASSERT_TRUE(first == over(lab->phoneHost(phone)) || first == over(lab->phoneHost(otherLink)))
        << describe({first});
    // The link it was resolved on goes first, so it must be resolved again.
    const bool overPhoneLink = first == over(lab->phoneHost(phone));
    const int leftFirst = overPhoneLink ? phone : otherLink;
    const int leftLast = overPhoneLink ? otherLink : phone;
    bool vanished = false;
    const QObject scope; // the browser outlives `vanished`
    QObject::connect(&discovery(), &BonjourDiscovery::discoveredChanged, &scope,
                     [&] { vanished = vanished || discovery().discovered().isEmpty(); });

    const QString stillReachable = lab->phoneHost(leftLast);
    lab->removeLink(leftFirst);
    EXPECT_TRUE(discovers({over(stillReachable)})) << describe(discovery().discovered());
    EXPECT_FALSE(vanished);

    lab->removeLink(leftLast);
    EXPECT_TRUE(discovers({})) << describe(discovery().discovered());
}

TEST_F(BonjourDiscoveryTest, ResolvesAPhoneOverALinkThatSeesItLaterWhenTheFirstGaveNoAddress)
{
    const int phone = lab->addPhone(AvahiLab::Link::linkLocalOnly);
    lab->startDesk();
    lab->publish(phone, "adb-late-link", connection, 41001);
    discovery().start();
    // Seen on the first link before the second exists, so that one comes later.
    ASSERT_TRUE(deskSees("adb-late-link", {phone}, QStringLiteral("IPv6")));

    const int wired = lab->addLink(phone);

    EXPECT_TRUE(discovers({{"adb-late-link", connection, lab->phoneHost(wired) + ":41001"}}))
        << describe(discovery().discovered());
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
    // Only this watchdog resumes the daemon: when the test is done with it,
    // or at the latest before D-Bus's default call time-out (25 s) would set
    // free a start that waits for the daemon's answer.
    std::atomic<bool> resumed = false;
    std::jthread watchdog([daemon, &resumed](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, done, 20s, [] { return false; });
        resumed = true;
        ::kill(daemon, SIGCONT);
    });
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    ASSERT_TRUE(waitUntil([&] { return processState(daemon) == 'T'; }, 5s));

    discovery().start();
    const bool stillStopped = !resumed && processState(daemon) == 'T';
    watchdog.request_stop();
    watchdog.join();

    EXPECT_TRUE(stillStopped) << "start returned only once the daemon was resumed";
    // Its calls were left waiting, not given up: the daemon answers them now.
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
