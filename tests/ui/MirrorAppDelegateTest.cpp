#include "OffscreenScreens.h"
#include "ViewFixture.h"
#include "app/MirrorAppDelegate.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/desktop/PrivateBus.h"
#include "ui/MirrorMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

const testing::OffscreenScreen builtIn{QStringLiteral("eDP-1"), {0, 0, 1280, 800}};
const testing::OffscreenScreen external{QStringLiteral("HDMI-1"), {1280, 0, 1920, 1080}};

class MirrorAppDelegateTest : public testing::ViewFixture {
protected:
    void SetUp() override
    {
        testing::attachScreens({builtIn});
        QCursor::setPos(10, 10);
    }

    MirrorAppDelegate& launch(const QStringList& arguments = {}, bool systemTray = true)
    {
        delegate_ = launchApplication(arguments, systemTray);
        return *delegate_;
    }

    bool windowShown() const
    {
        return delegate_->connectionWindow() && delegate_->connectionWindow()->isVisible();
    }

    // Where the window's frame is centred.
    QPoint windowCentre() const
    {
        const QRect frame = delegate_->connectionWindow()->frameGeometry();
        return frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2);
    }

    void TearDown() override
    {
        delegate_.reset();
        testing::attachScreens({builtIn});
    }

    std::unique_ptr<MirrorAppDelegate> delegate_;
};

TEST_F(MirrorAppDelegateTest, LaunchFlags)
{
    struct Row {
        const char* name;
        QStringList arguments;
        bool phone;
        bool preferSaved;
        bool systemTray;
        // What the user sees afterwards.
        bool window;
        const char* status;
        bool preferred;
        bool busy;
    };
    const Row rows[] = {
        {"first run", {}, false, false, true, true, "status.first_connection", false, false},
        {"remembered phone", {}, true, false, true, false, "status.ready", false, false},
        {"first run, external display preferred", {}, false, true, true, false,
         "status.first_connection", true, false},
        {"window and mirror asked for", {"--show-connection", "--open-mirror"}, true, false, true,
         true, "status.ready", false, false},
        // Still shown: the window is where the preference is changed.
        {"window on a missing external display", {"--external-display", "--show-connection"}, false,
         false, true, true, "error.secondary_display", true, false},
        {"external display, remembered phone", {"--external-display"}, true, false, true, false,
         "status.ready", true, false},
        {"mirror of the remembered phone", {"--open-mirror"}, true, false, true, false,
         "status.finding", false, true},
        {"mirror without a phone", {"--open-mirror"}, false, false, true, true,
         "status.first_connection", false, false},
        {"no tray, remembered phone", {}, true, false, false, true, "status.ready", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearSettings();
        if (row.phone)
            rememberPhone();
        if (row.preferSaved)
            storeSetting(QStringLiteral("preferExternalDisplay"), QStringLiteral("true"));
        MirrorAppDelegate& app = launch(row.arguments, row.systemTray);
        EXPECT_EQ(windowShown(), row.window);
        EXPECT_EQ(app.model().status().key(), row.status);
        EXPECT_EQ(app.model().preferExternalDisplay(), row.preferred);
        EXPECT_EQ(storedValue(QStringLiteral("preferExternalDisplay")).toString() == "true",
                  row.preferred);
        EXPECT_EQ(app.model().busy(), row.busy);
        EXPECT_TRUE(tools_->launches.isEmpty());
        delegate_.reset();
    }
}

TEST_F(MirrorAppDelegateTest, LaterLaunchesActOnTheirFlags)
{
    rememberPhone();
    MirrorAppDelegate& app = launch();
    ASSERT_FALSE(windowShown());

    // Without a flag a later launch brings the window, even with a known phone.
    app.applicationDidReceiveArguments({});
    EXPECT_TRUE(windowShown());
    delegate_->connectionWindow()->hide();

    app.applicationDidReceiveArguments({QStringLiteral("--open-mirror")});
    EXPECT_TRUE(app.model().busy());
    EXPECT_FALSE(windowShown());
    app.applicationDidReceiveArguments({QStringLiteral("--open-mirror")});
    EXPECT_FALSE(app.model().busy()) << "a second request cancels, as the shortcut does";
}

TEST_F(MirrorAppDelegateTest, FirstRunWindowIsCentredOnTheCurrentScreen)
{
    launch();
    QWidget* window = delegate_->connectionWindow();
    ASSERT_TRUE(windowShown());
    EXPECT_EQ(window->windowTitle(), "Lumatra");
    EXPECT_EQ(window->size(), QSize(480, 435));
    EXPECT_EQ(window->minimumSize(), QSize(445, 430));
    EXPECT_EQ(window->screen()->name(), builtIn.name);
    EXPECT_LE((windowCentre() - builtIn.geometry.center()).manhattanLength(), 2);
}

TEST_F(MirrorAppDelegateTest, WindowIsReusedAndAVisibleOneKeepsItsPlace)
{
    rememberPhone();
    MirrorAppDelegate& app = launch();
    QWidget* first = app.showConnection(true);
    ASSERT_NE(first, nullptr);
    first->move(100, 120);
    const QPoint moved = first->pos();
    EXPECT_EQ(app.showConnection(true), first);
    EXPECT_EQ(first->pos(), moved);

    // Closing hides it and quits nothing; the next request shows the same one.
    bool quitAsked = false;
    struct QuitWatch : QObject {
        bool& asked;
        explicit QuitWatch(bool& a) : asked(a) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            asked = asked || event->type() == QEvent::Quit;
            return false;
        }
    } watch(quitAsked);
    qApp->installEventFilter(&watch);
    first->close();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watch);
    EXPECT_FALSE(quitAsked);
    EXPECT_FALSE(first->isVisible());
    delegate_->menu().menu().findChild<QAction*>(QStringLiteral("connectionWindow"))->trigger();
    EXPECT_EQ(delegate_->connectionWindow(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(MirrorAppDelegateTest, PreferredExternalDisplayHoldsTheWindow)
{
    testing::attachScreens({builtIn, external});
    rememberPhone();
    storeSetting(QStringLiteral("preferExternalDisplay"), QStringLiteral("true"));
    MirrorAppDelegate& app = launch();
    EXPECT_TRUE(app.model().secondaryDisplayAvailable());

    // Centred in the external screen, also when already visible elsewhere.
    QWidget* window = app.showConnection(true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->screen()->name(), external.name);
    EXPECT_LE((windowCentre() - external.geometry.center()).manhattanLength(), 2);
    window->move(1300, 10);
    app.showConnection(false);
    EXPECT_LE((windowCentre() - external.geometry.center()).manhattanLength(), 2);

    // Unplugged: hidden, not moved to the remaining screen.
    testing::attachScreens({builtIn});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(app.model().secondaryDisplayAvailable());
    // The window is where the choice is changed: it still opens, here, and
    // the status says why no mirror opens.
    EXPECT_TRUE(app.menu().menu().findChild<QAction*>(QStringLiteral("connectionWindow"))->isEnabled());
    EXPECT_EQ(app.showConnection(true), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->screen()->name(), builtIn.name);
    EXPECT_EQ(app.model().status().key(), "error.secondary_display");
    window->hide();

    // Back again: shown there once more.
    testing::attachScreens({builtIn, external});
    EXPECT_EQ(app.showConnection(true), window);
    EXPECT_EQ(window->screen()->name(), external.name);
}

TEST_F(MirrorAppDelegateTest, WithoutThePreferenceADetachedScreenLeavesTheWindow)
{
    testing::attachScreens({builtIn, external});
    MirrorAppDelegate& app = launch();
    QWidget* window = delegate_->connectionWindow();
    ASSERT_TRUE(windowShown());
    // Unplugging a screen the window is not on, and the window's own, keep it shown.
    testing::attachScreens({builtIn});
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(app.model().secondaryDisplayAvailable());
}

// Without a tray the window is the only way in: it says so, offers Quit and
// quits when closed. A tray host that comes back within the grace changes
// nothing; one that appears brings the tray's ways back.
TEST_F(MirrorAppDelegateTest, WithoutATrayTheWindowStandsInForIt)
{
    if (const auto reason = testing::PrivateBus::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    testing::PrivateBus bus;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const auto startHost = [&] {
        return bus.startService(watcher, QStringLiteral(LUMATRA_DESKTOP_STAND_IN),
                                {QStringLiteral("tray-host")});
    };
    int quits = 0;
    const auto launchWith = [&](bool tray, std::chrono::milliseconds grace) -> MirrorAppDelegate& {
        delegate_ = launchApplication({}, tray, [&](MirrorAppDelegate::Setup& setup) {
            setup.trayBus = bus.connection(QStringLiteral("app"));
            setup.trayGrace = grace;
            setup.quit = [&] { ++quits; };
        });
        return *delegate_;
    };
    const auto bar = [&] {
        return delegate_->connectionWindow()->findChild<QWidget*>(QStringLiteral("tray-missing"));
    };

    rememberPhone();
    MirrorAppDelegate& app = launchWith(false, std::chrono::hours(1));
    ASSERT_TRUE(windowShown()) << "a remembered phone, and still the window: no tray";
    ASSERT_TRUE(app.trayMissing());
    EXPECT_TRUE(bar()->isVisible());
    // Lumatra's own icon, also where no icon theme knows it (the build tree).
    EXPECT_FALSE(delegate_->connectionWindow()->windowIcon().isNull());
    EXPECT_EQ(bar()->findChild<QLabel*>(QStringLiteral("tray-missing-note"))->text(),
              "No system tray: closing this window quits Lumatra. On GNOME, turn on the "
              "AppIndicator extension to keep Lumatra in the tray.");
    auto* quit = bar()->findChild<QAbstractButton*>(QStringLiteral("tray-missing-quit"));
    EXPECT_EQ(quit->text(), "Quit Lumatra");
    quit->click();
    EXPECT_EQ(quits, 1);
    delegate_->connectionWindow()->close();
    EXPECT_TRUE(testing::waitUntil([&] { return quits == 2; })) << "closing it quits";

    // A host appears: closing only hides again, and the line is gone.
    int host = startHost();
    ASSERT_TRUE(testing::waitUntil([&] { return !app.trayMissing(); }));
    ASSERT_EQ(app.trayHostPresent(), true);
    app.showConnection();
    EXPECT_FALSE(bar()->isVisible());
    delegate_->connectionWindow()->close();
    EXPECT_FALSE(windowShown());
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 2);

    // Gone and back before the grace ends (a panel restarting): nothing shows.
    bus.stopService(host);
    host = startHost();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.trayMissing());
    EXPECT_FALSE(windowShown());
    bus.stopService(host);

    // Gone for good: once the grace is over, the window stands in again.
    host = startHost();
    launchWith(true, std::chrono::milliseconds(0));
    ASSERT_FALSE(windowShown());
    ASSERT_TRUE(testing::waitUntil([&] { return delegate_->trayHostPresent() == true; }));
    bus.stopService(host);
    ASSERT_TRUE(testing::waitUntil([&] { return windowShown(); }));
    EXPECT_TRUE(delegate_->trayMissing());
    EXPECT_TRUE(bar()->isVisible());
}

TEST_F(MirrorAppDelegateTest, QuitShutsDownOnce)
{
    rememberPhone();
    MirrorAppDelegate& app = launch();
    startMirror(app.model());
    ASSERT_TRUE(app.model().mirroring());

    // The menu's quit ends the event loop; the controller is shut down on the way out.
    QTimer::singleShot(0, [&] {
        app.menu().menu().findChild<QAction*>(QStringLiteral("quit"))->trigger();
    });
    // A bound that goes with the test.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(app.model().mirroring());
    EXPECT_EQ(tools_->stopCalls, 1);
    app.applicationWillTerminate();
    EXPECT_EQ(tools_->stopCalls, 1) << "only the first termination acts";
}

} // namespace
} // namespace lumatra
