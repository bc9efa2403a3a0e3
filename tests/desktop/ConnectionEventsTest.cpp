#include "app/ControllerEvents.h"
#include "desktop/ConnectionEvents.h"
#include "desktop/SleepWatcher.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/controller/ControllerTest.h"
#include "support/desktop/Logind.h"
#include "support/desktop/PrivateBus.h"
#include "support/network/NetworkNamespace.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusReply>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::PrivateBus;
using testing::waitUntil;

class SleepWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = PrivateBus::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        logind_ = std::make_unique<testing::Logind>();
        watcher_ = std::make_unique<SleepWatcher>(logind_->app());
    }

    SleepWatcher::Reactions recording()
    {
        return {[this] {
                    events_ << QStringLiteral("sleep");
                    heldDuringSleep_ = logind_->held();
                },
                [this] { events_ << QStringLiteral("wake"); }};
    }

    std::unique_ptr<testing::Logind> logind_;
    std::unique_ptr<SleepWatcher> watcher_;
    QStringList events_;
    uint heldDuringSleep_ = 0;
};

TEST_F(SleepWatcherTest, SleepIsToldBeforeTheInhibitorGoesAndWakeTakesItAgain)
{
    watcher_->start(recording());
    watcher_->setInhibitorWanted(true);
    ASSERT_TRUE(waitUntil([&] { return watcher_->holdsInhibitor() && logind_->held() == 1; }));

    logind_->announce(true);
    ASSERT_TRUE(waitUntil([&] { return events_.size() == 1; }));
    EXPECT_EQ(heldDuringSleep_, 1u) << "released before the sleep reaction ran";
    EXPECT_TRUE(waitUntil([&] { return logind_->held() == 0; }));
    EXPECT_FALSE(watcher_->holdsInhibitor());

    logind_->announce(false);
    EXPECT_EQ(events_, (QStringList{"sleep", "wake"}));
    EXPECT_TRUE(waitUntil([&] { return logind_->held() == 1; }));
    const QString inhibit =
        QStringLiteral("sleep|Lumatra|Closing the phone mirror before sleep|delay");
    EXPECT_EQ(logind_->inhibitCalls(), (QStringList{inhibit, inhibit}));
}

TEST_F(SleepWatcherTest, StartedTwiceItHearsOnceAndStoppedNothingAtAll)
{
    watcher_->start(recording());
    watcher_->start(recording());
    watcher_->setInhibitorWanted(true);
    ASSERT_TRUE(waitUntil([&] { return logind_->held() == 1; }));
    logind_->announce(true);
    logind_->announce(false);
    EXPECT_EQ(events_, (QStringList{"sleep", "wake"}));
    ASSERT_TRUE(waitUntil([&] { return logind_->held() == 1; }));

    watcher_->stop();
    watcher_->stop();
    EXPECT_TRUE(waitUntil([&] { return logind_->held() == 0; }));
    logind_->announce(true);
    logind_->announce(false);
    EXPECT_EQ(events_, (QStringList{"sleep", "wake"}));
    EXPECT_EQ(logind_->inhibitCalls().size(), 2);
}

TEST_F(SleepWatcherTest, NoInhibitorWhileNoneIsWanted)
{
    watcher_->start(recording());
    logind_->announce(true);
    logind_->announce(false);
    EXPECT_EQ(events_, (QStringList{"sleep", "wake"}));
    watcher_->setInhibitorWanted(true);
    ASSERT_TRUE(waitUntil([&] { return logind_->held() == 1; }));
    watcher_->setInhibitorWanted(false);
    EXPECT_TRUE(waitUntil([&] { return logind_->held() == 0; }));
    EXPECT_EQ(logind_->inhibitCalls().size(), 1);
}

TEST(SleepWatcher, WithoutLogindOrABusItSaysSoOnce)
{
    if (const auto reason = PrivateBus::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    const QString message = QStringLiteral("Sleep and wake are not observed: ");
    auto toldTimes = [&](const testing::LogCapture& log) {
        int told = 0;
        for (const auto& entry : log.entries())
            told += entry.message.startsWith(message);
        return told;
    };
    {
        PrivateBus empty(PrivateBus::Kind::system);
        testing::LogCapture log;
        SleepWatcher watcher(empty.connection());
        watcher.start({[] {}, [] {}});
        watcher.setInhibitorWanted(true);
        ASSERT_TRUE(waitUntil([&] { return toldTimes(log) > 0; }));
        watcher.setInhibitorWanted(false);
        watcher.setInhibitorWanted(true);
        // The second Inhibit fails too; wait for its answer by asking the bus once more.
        empty.hasOwner(QStringLiteral("org.freedesktop.login1"));
        QCoreApplication::processEvents();
        EXPECT_EQ(toldTimes(log), 1);
        EXPECT_FALSE(watcher.holdsInhibitor());
    }
    testing::LogCapture log;
    SleepWatcher watcher(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                       QStringLiteral("lumatra-no-bus")));
    watcher.start({[] {}, [] {}});
    EXPECT_EQ(toldTimes(log), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("lumatra-no-bus"));
}

// The controller's own reactions, over scripted tools.
class ConnectionEventsTest : public testing::ControllerTest {
protected:
    void SetUp() override
    {
        if (const auto reason = PrivateBus::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        logind_ = std::make_unique<testing::Logind>();
        // No network socket: the network part has tests of its own.
        events_ = std::make_unique<ConnectionEvents>(logind_->app(), [] { return -1; });
    }

    std::unique_ptr<testing::Logind> logind_;
    std::unique_ptr<ConnectionEvents> events_;
};

TEST_F(ConnectionEventsTest, SleepAndWakeReachTheControllerWhileAWantedMirrorHoldsTheInhibitor)
{
    mirrorRunningFor(10s);
    startControllerEvents(*events_, model());
    startControllerEvents(*events_, model());
    ASSERT_TRUE(waitUntil([&] { return logind_->held() == 1; }));

    logind_->announce(true);
    EXPECT_TRUE(model().sleeping());
    EXPECT_TRUE(waitUntil([&] { return logind_->held() == 0; }));
    logind_->announce(false);
    EXPECT_FALSE(model().sleeping());
    EXPECT_TRUE(waitUntil([&] { return logind_->held() == 1; }));

    model().closeMirror();
    EXPECT_TRUE(waitUntil([&] { return logind_->held() == 0; }));
    EXPECT_EQ(logind_->inhibitCalls().size(), 2);
}

TEST_F(ConnectionEventsTest, NothingReachesAStoppedObserverOrAGoneController)
{
    startControllerEvents(*events_, model());
    events_->stop();
    logind_->announce(true);
    EXPECT_FALSE(model().sleeping());

    startControllerEvents(*events_, model());
    model_.reset();
    logind_->announce(true);
    logind_->announce(false);
    events_->stop();
}

TEST_F(ConnectionEventsTest, TheNetworkReachesTheController)
{
    if (const auto reason = testing::NetworkNamespace::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    testing::NetworkNamespace net;
    net.ip({"link", "add", "wifi0", "type", "veth", "peer", "name", "far0"});
    net.ip({"addr", "add", "10.88.0.1/24", "dev", "wifi0"});
    events_ = std::make_unique<ConnectionEvents>(
        logind_->app(), [&] { return net.inside(&NetworkPathMonitor::openRouteSocket); });
    startControllerEvents(*events_, model());
    EXPECT_TRUE(waitUntil([&] { return !model().networkAvailable(); }));
    net.ip({"link", "set", "far0", "up"});
    net.ip({"link", "set", "wifi0", "up"});
    EXPECT_TRUE(waitUntil([&] { return model().networkAvailable(); }));
    events_->stop();
}

} // namespace
} // namespace lumatra
