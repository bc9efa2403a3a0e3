#include "desktop/GlobalShortcut.h"
#include "desktop/PortalShortcut.h"
#include "support/base/EventLoopWait.h"
#include "support/desktop/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::PrivateBus;
using testing::waitUntil;

const QString portalScript = QStringLiteral(LUMATRA_STAND_IN_SCRIPTS "/portal.py");

class PortalShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = PrivateBus::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        bus_ = std::make_unique<PrivateBus>(PrivateBus::Kind::session);
    }

    void startPortal(const QStringList& arguments = {})
    {
        bus_->startService(QStringLiteral("org.freedesktop.portal.Desktop"),
                           QStringLiteral("/usr/bin/python3"), QStringList{portalScript} + arguments);
    }

    std::unique_ptr<GlobalShortcut> shortcut()
    {
        auto shortcut = std::make_unique<GlobalShortcut>(
            [this] { ++runs_; }, std::make_unique<PortalShortcut>(bus_->connection(QStringLiteral("app"))));
        QObject::connect(shortcut.get(), &GlobalShortcut::availabilityChanged,
                         [this](bool available) { answers_ << available; });
        return shortcut;
    }

    // Asks the stand-in on the app's own connection: a signal it sends
    // before answering has reached the app once this returns.
    QDBusMessage control(const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.lumatra.Test.Portal"), method);
        call.setArguments(arguments);
        const QDBusMessage reply =
            bus_->connection(QStringLiteral("app")).call(call, QDBus::Block, 5000);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return reply;
    }

    std::unique_ptr<PrivateBus> bus_;
    int runs_ = 0;
    QList<bool> answers_;
};

TEST_F(PortalShortcutTest, BindsTheShortcutAndEachActivationRunsTheAction)
{
    startPortal();
    const auto bound = shortcut();
    EXPECT_FALSE(bound->start()) << "the desktop has not answered yet";
    ASSERT_TRUE(waitUntil([&] { return !answers_.isEmpty(); }));
    EXPECT_EQ(answers_, QList<bool>{true});
    EXPECT_TRUE(bound->start());

    const QDBusArgument bindings =
        control(QStringLiteral("Bindings")).arguments().value(0).value<QDBusArgument>();
    QStringList seen;
    bindings.beginArray();
    while (!bindings.atEnd()) {
        QString id;
        QString trigger;
        bindings.beginStructure();
        bindings >> id >> trigger;
        bindings.endStructure();
        seen << id + u'=' + trigger;
    }
    bindings.endArray();
    EXPECT_EQ(seen, QStringList{"open-mirror=CTRL+ALT+LOGO+g"});

    control(QStringLiteral("Activate"), {QStringLiteral("open-mirror")});
    ASSERT_TRUE(waitUntil([&] { return runs_ == 1; }));
    // Another shortcut, or ours in a session that is not ours: not a press.
    control(QStringLiteral("Activate"), {QStringLiteral("something-else")});
    control(QStringLiteral("ActivateOther"), {QStringLiteral("open-mirror")});
    control(QStringLiteral("Activate"), {QStringLiteral("open-mirror")});
    ASSERT_TRUE(waitUntil([&] { return runs_ >= 2; }));
    EXPECT_EQ(runs_, 2);

    bound->stop();
    EXPECT_EQ(control(QStringLiteral("ClosedSessions")).arguments().value(0).toUInt(), 1u);
    control(QStringLiteral("Activate"), {QStringLiteral("open-mirror")});
    EXPECT_EQ(runs_, 2);
}

TEST_F(PortalShortcutTest, APortalThatRefusesOrIsAbsentLeavesItUnavailable)
{
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "refused" : "absent");
        if (present)
            startPortal({QStringLiteral("--refuse")});
        answers_.clear();
        const auto refused = shortcut();
        EXPECT_FALSE(refused->start());
        ASSERT_TRUE(waitUntil([&] { return !answers_.isEmpty(); }));
        EXPECT_EQ(answers_, QList<bool>{false});
        refused->stop();
        bus_ = std::make_unique<PrivateBus>(PrivateBus::Kind::session);
    }
    EXPECT_EQ(runs_, 0);
}

} // namespace
} // namespace lumatra
