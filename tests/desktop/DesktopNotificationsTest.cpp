// Desktop notices through a notification server on a private session bus (a
// real dbus-daemon; the server is a stand-in that records every call).

#include "desktop/DesktopNotifications.h"
#include "app/ControllerNotices.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/controller/ControllerTest.h"
#include "support/desktop/PrivateBus.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::PrivateBus;

const WirelessDevice pixel{QStringLiteral("10.0.0.7:40001"), QStringLiteral("Pixel 8")};
const QString serial = QStringLiteral("SERIAL-8");

class DesktopNotificationsTest : public testing::ControllerTest {
protected:
    void SetUp() override
    {
        if (const auto reason = PrivateBus::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        bus_ = std::make_unique<PrivateBus>();
        server_ = bus_->startService(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(LUMATRA_STAND_IN_SCRIPTS "/notifications.py")});
        notifications_ = std::make_unique<DesktopNotifications>(bus_->connection());
    }

    void TearDown() override
    {
        if (model_)
            model_->shutdown();
        notifications_.reset();
        model_.reset();
        bus_.reset();
    }

    // Every call the server has had, in order.
    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> found;
        for (const QByteArray& line : bus_->serviceOutput(server_).split('\n')) {
            const QJsonDocument record = QJsonDocument::fromJson(line);
            if (record.isObject())
                found << record.object();
        }
        return found;
    }

    // Waits until the server has had `count` calls; then a little longer
    // would show none more.
    QList<QJsonObject> waitForCalls(qsizetype count)
    {
        testing::waitUntil([&] { return calls().size() >= count; }, 10s);
        return calls();
    }

    // A remembered phone, mirrored, and the notices relayed.
    MirrorModel& mirroring(const QString& language = QStringLiteral("en"))
    {
        storeSetting(QStringLiteral("interfaceLanguage"), language);
        storeSetting(QStringLiteral("lastDeviceIdentity"), serial);
        storeSetting(QStringLiteral("lastDeviceModel"), pixel.name);
        storeSetting(QStringLiteral("lastTransport"), pixel.transport);
        auto& m = model([](MirrorModel::Setup& setup) {
            setup.bundle = ResourceBundle{QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}};
        });
        tools_->setIdentity(pixel.transport, serial);
        tools_->listed = {pixel};
        relayControllerNotices(m, *notifications_);
        m.session().launch(pixel, false);
        clock_.advance(10s);
        return m;
    }

    // The phone drops off (scrcpy's exit for a lost device) and, when
    // `comesBack`, answers again at the next attempt a second later.
    void dropsOff(bool comesBack)
    {
        tools_->listed.clear();
        tools_->endLastMirror(2);
        settle();
        if (comesBack)
            tools_->listed = {pixel};
        clock_.advance(1s);
        settle();
    }

    std::unique_ptr<PrivateBus> bus_;
    int server_ = 0;
    std::unique_ptr<DesktopNotifications> notifications_;
};

TEST_F(DesktopNotificationsTest, EachNoticeTakesThePlaceOfTheLast)
{
    notifications_->show(QStringLiteral("First"), QStringLiteral("one"));
    // Sent before the server has answered the first: it still replaces it.
    notifications_->show(QStringLiteral("Second"), QString());
    auto seen = waitForCalls(2);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0]["replaces"].toInt(), 0);
    EXPECT_EQ(seen[0]["app"].toString(), "Lumatra");
    EXPECT_EQ(seen[0]["icon"].toString(), "lumatra");
    EXPECT_EQ(seen[0]["hints"].toObject()["desktop-entry"].toString(), "lumatra");
    EXPECT_EQ(seen[0]["summary"].toString(), "First");
    EXPECT_EQ(seen[0]["body"].toString(), "one");
    const int id = seen[0]["id"].toInt();
    EXPECT_EQ(seen[1]["replaces"].toInt(), id);
    EXPECT_EQ(seen[1]["id"].toInt(), id);

    notifications_->withdraw();
    seen = waitForCalls(3);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[2]["call"].toString(), "CloseNotification");
    EXPECT_EQ(seen[2]["id"].toInt(), id);
}

// A phone that drops off and comes back, twice: each loss and each return
// is told once, all in the one notice; recovery's own retries say nothing.
// (Changes quicker than the server answers are sent as the latest alone.)
TEST_F(DesktopNotificationsTest, AFlappingPhoneLeavesOneNoticeReplacedInPlace)
{
    auto& m = mirroring();
    dropsOff(false);
    EXPECT_EQ(m.status().key(), "status.reconnecting");
    clock_.advance(3s); // more attempts, no more notices
    auto seen = waitForCalls(1);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0]["summary"].toString(), "Pixel 8 dropped off. Reconnecting…");

    tools_->listed = {pixel};
    clock_.advance(1s);
    settle();
    ASSERT_TRUE(m.mirroring());
    waitForCalls(2);
    clock_.advance(10s);
    dropsOff(false);
    waitForCalls(3);
    tools_->listed = {pixel};
    clock_.advance(1s);
    settle();
    ASSERT_TRUE(m.mirroring());
    seen = waitForCalls(4);
    ASSERT_EQ(seen.size(), 4);
    const QStringList summaries{seen[1]["summary"].toString(), seen[2]["summary"].toString(),
                                seen[3]["summary"].toString()};
    EXPECT_EQ(summaries,
              (QStringList{"Pixel 8 is back on screen.", "Pixel 8 dropped off. Reconnecting…",
                           "Pixel 8 is back on screen."}));
    for (const auto& call : seen)
        EXPECT_EQ(call["id"].toInt(), seen[0]["id"].toInt()) << "one notice on screen";
}

// The user ends the mirror on purpose: the notice of its loss is taken back
// and nothing more is said; switched off, nothing is shown at all.
TEST_F(DesktopNotificationsTest, NothingWhileTheUserEndedItOrSwitchedThemOff)
{
    auto& m = mirroring(QStringLiteral("ja"));
    dropsOff(false);
    auto seen = waitForCalls(1);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0]["summary"].toString(), "Pixel 8 との接続が切れました。再接続しています…");
    m.closeMirror();
    seen = waitForCalls(2);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1]["call"].toString(), "CloseNotification");

    m.setShowNotifications(false);
    m.session().launch(pixel, false);
    clock_.advance(10s);
    dropsOff(true);
    ASSERT_TRUE(m.mirroring());
    // The server would have had it by the time it answers a call of ours.
    notifications_->show(QStringLiteral("marker"), QString());
    seen = waitForCalls(3);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[2]["summary"].toString(), "marker");
}

// Recovery that gives up says so once, with the reason the window shows.
TEST_F(DesktopNotificationsTest, RecoveryThatStopsSaysWhy)
{
    auto& m = mirroring(QStringLiteral("ko"));
    dropsOff(false);
    tools_->failures.insert(QStringLiteral("devices"),
                            std::make_exception_ptr(MirrorError(MirrorError::toolsMissing)));
    clock_.advance(2s);
    settle();
    EXPECT_EQ(m.status().key(), "error.tools");
    const auto seen = waitForCalls(2);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1]["summary"].toString(), m.text(QStringLiteral("notify.stopped")));
    EXPECT_EQ(seen[1]["body"].toString(), m.text(QStringLiteral("error.tools")));
    EXPECT_NE(seen[1]["body"].toString(), "error.tools");
}

} // namespace
} // namespace lumatra
