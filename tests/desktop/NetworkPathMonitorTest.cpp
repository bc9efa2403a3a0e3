#include "desktop/NetworkPathMonitor.h"
#include "desktop/NetworkUsability.h"
#include "support/base/EventLoopWait.h"
#include "support/network/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::NetworkNamespace;
using testing::waitUntil;

TEST(NetworkUsability, NeedsALiveLinkWithAnAddressAPhoneCouldUse)
{
    const LinkRecord wifi{2, false, true, true};
    const LinkRecord loopback{1, true, true, true};
    const LinkRecord down{3, false, false, false};
    const LinkRecord noCarrier{4, false, true, false};
    auto at = [](int link, const char* address, bool tentative = false) {
        const int family = std::strchr(address, ':') ? AF_INET6 : AF_INET;
        char bytes[16]{};
        EXPECT_EQ(::inet_pton(family, address, bytes), 1) << address;
        return AddressRecord{link, family, QByteArray(bytes, family == AF_INET ? 4 : 16),
                             tentative};
    };
    struct Case {
        const char* what;
        QList<LinkRecord> links;
        QList<AddressRecord> addresses;
        bool usable;
    };
    const Case cases[] = {
        {"IPv4 on a live link", {wifi}, {at(2, "192.168.1.20")}, true},
        {"a local-only IPv4 network", {wifi}, {at(2, "169.254.7.7")}, true},
        {"a unique-local IPv6 address", {wifi}, {at(2, "fd00::20")}, true},
        {"a global IPv6 address", {wifi}, {at(2, "2001:db8::20")}, true},
        {"only IPv6 link-local", {wifi}, {at(2, "fe80::1")}, false},
        {"IPv6 still in duplicate detection", {wifi}, {at(2, "fd00::20", true)}, false},
        {"only loopback", {loopback}, {at(1, "127.0.0.1"), at(1, "::1")}, false},
        {"address on a downed link", {wifi, down}, {at(3, "10.0.0.2")}, false},
        {"address on a link without carrier", {noCarrier}, {at(4, "10.0.0.2")}, false},
        {"address of a link that is gone", {wifi}, {at(9, "10.0.0.2")}, false},
        {"nothing", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(networkUsable(c.links, c.addresses), c.usable);
    }
}

class NetworkPathMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = NetworkNamespace::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        net_ = std::make_unique<NetworkNamespace>();
        net_->ip({"link", "set", "lo", "up"});
        // A veth pair: its far end up gives the near one a carrier.
        net_->ip({"link", "add", "wifi0", "type", "veth", "peer", "name", "far0"});
        net_->ip({"link", "set", "far0", "up"});
        net_->ip({"addr", "add", "10.88.0.1/24", "dev", "wifi0"});
        net_->ip({"link", "set", "wifi0", "up"});
        // The kernel passes the carrier on a little later (up to a second).
        ASSERT_TRUE(waitUntil(
            [&] { return net_->ip({"link", "show", "wifi0"}).contains(QStringLiteral("state UP")); }));
    }

    std::unique_ptr<NetworkPathMonitor> monitor(QList<bool>& reports)
    {
        auto monitor = std::make_unique<NetworkPathMonitor>(
            [this] { return net_->inside(&NetworkPathMonitor::openRouteSocket); });
        EXPECT_TRUE(monitor->start([&reports](bool usable) { reports << usable; }));
        return monitor;
    }

    ::testing::AssertionResult reportsReach(const QList<bool>& reports, qsizetype count)
    {
        if (waitUntil([&] { return reports.size() >= count; }, 10s))
            return ::testing::AssertionSuccess();
        QStringList seen;
        for (bool usable : reports)
            seen << (usable ? QStringLiteral("usable") : QStringLiteral("unusable"));
        return ::testing::AssertionFailure() << "reports so far: " << seen.join(u' ').toStdString();
    }

    std::unique_ptr<NetworkNamespace> net_;
};

TEST_F(NetworkPathMonitorTest, ReportsTheStateThenEachChangeOnce)
{
    QList<bool> reports;
    const auto watching = monitor(reports);
    ASSERT_TRUE(reportsReach(reports, 1));

    // Flushed and refilled in one burst: usable again before it settled.
    net_->ipBatch({"address flush dev wifi0", "address add 10.88.0.2/24 dev wifi0",
                   "address add 10.88.0.3/24 dev wifi0", "address add fd88::3/64 dev wifi0 nodad"});
    net_->ip({"link", "set", "wifi0", "down"});
    ASSERT_TRUE(reportsReach(reports, 2));
    // The IPv4 address stays on a downed link; up again, it serves at once.
    net_->ip({"link", "set", "wifi0", "up"});
    ASSERT_TRUE(reportsReach(reports, 3));
    net_->ip({"address", "flush", "dev", "wifi0"});
    ASSERT_TRUE(reportsReach(reports, 4));
    net_->ip({"address", "add", "fd88::1/64", "dev", "wifi0", "nodad"});
    ASSERT_TRUE(reportsReach(reports, 5));

    EXPECT_EQ(reports, (QList<bool>{true, false, true, false, true}));
}

TEST_F(NetworkPathMonitorTest, ABurstOfAddressesIsOneReport)
{
    net_->ip({"address", "flush", "dev", "wifi0"});
    QList<bool> reports;
    const auto watching = monitor(reports);
    ASSERT_TRUE(reportsReach(reports, 1));
    QStringList burst;
    for (int host = 10; host < 30; ++host)
        burst << QStringLiteral("address add 10.88.0.%1/24 dev wifi0").arg(host);
    net_->ipBatch(burst);
    ASSERT_TRUE(reportsReach(reports, 2));
    net_->ip({"link", "set", "wifi0", "down"});
    ASSERT_TRUE(reportsReach(reports, 3));
    EXPECT_EQ(reports, (QList<bool>{false, true, false}));
}

TEST_F(NetworkPathMonitorTest, StoppedItReportsNothing)
{
    QList<bool> reports;
    const auto stopped = monitor(reports);
    ASSERT_TRUE(reportsReach(reports, 1));
    stopped->stop();
    stopped->stop();
    net_->ip({"link", "set", "wifi0", "down"});
    // A monitor started after the change sees it; the stopped one must not.
    QList<bool> fresh;
    const auto witness = monitor(fresh);
    ASSERT_TRUE(reportsReach(fresh, 1));
    EXPECT_EQ(fresh, QList<bool>{false});
    EXPECT_EQ(reports, QList<bool>{true});
}

} // namespace
} // namespace lumatra
