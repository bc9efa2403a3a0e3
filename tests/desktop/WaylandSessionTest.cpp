// Lumatra in real Wayland sessions: GNOME's compositor (mutter), sway and
// KDE's (KWin), each headless with Xwayland and a bus of its own, driven as
// their own clients are: the session probe and the shipped `lumatra` run as
// the session's user, the tray is read through swaybar's watcher, outputs
// are made with swaymsg.

#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/desktop/TrayItem.h"
#include "support/desktop/WaylandSession.h"
#include "tools/process/ChildProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
using testing::WaylandSession;
using Compositor = WaylandSession::Compositor;

const char* nameOf(Compositor compositor)
{
    switch (compositor) {
    case Compositor::mutter:
        return "mutter";
    case Compositor::sway:
        return "sway";
    case Compositor::kwin:
        return "kwin";
    }
    return "";
}

void skipWithout(Compositor compositor)
{
    if (const auto reason = WaylandSession::unavailableReason(compositor))
        GTEST_SKIP() << qPrintable(*reason);
}

// One screen as the probe printed it.
struct SeenScreen {
    QString name;
    QString number;
    QString bounds;
    bool external = false;
};

struct SeenDisplays {
    QString platform;
    QList<SeenScreen> screens;
};

SeenDisplays probeScreens(const WaylandSession& session, const QString& platform)
{
    const QString output =
        session.run(QStringLiteral(LUMATRA_SESSION_PROBE), {QStringLiteral("screens")},
                    {{"QT_QPA_PLATFORM", platform}});
    static const QRegularExpression line(
        QStringLiteral("^(\\S+) ([0-9a-f]+|-) (-?\\d+,-?\\d+ \\d+x\\d+)( external)?$"));
    SeenDisplays seen;
    for (const QString& text : output.split(u'\n', Qt::SkipEmptyParts)) {
        if (text == QLatin1String("wayland") || text == QLatin1String("xcb"))
            seen.platform = text;
        else if (const auto match = line.match(text); match.hasMatch())
            seen.screens.push_back(
                {match.captured(1), match.captured(2), match.captured(3), match.hasCaptured(4)});
    }
    return seen;
}

class WaylandSessions : public ::testing::TestWithParam<Compositor> {};

TEST_P(WaylandSessions, ADisplayKeepsItsNumberUnderBothQtPlatforms)
{
    skipWithout(GetParam());
    WaylandSession session(GetParam());
    const SeenDisplays native = probeScreens(session, QStringLiteral("wayland"));
    const SeenDisplays x11 = probeScreens(session, QStringLiteral("xcb"));
    ASSERT_EQ(native.platform, u"wayland") << session.compositorOutput().toStdString();
    ASSERT_EQ(x11.platform, u"xcb");
    ASSERT_EQ(native.screens.size(), 2);
    ASSERT_EQ(x11.screens.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(native.screens[i].name.toStdString());
        // One output, two names: the compositor's, and Xwayland's stand-in.
        EXPECT_NE(native.screens[i].name, x11.screens[i].name);
        EXPECT_TRUE(x11.screens[i].name.startsWith(u"XWAYLAND"));
        EXPECT_EQ(native.screens[i].bounds, x11.screens[i].bounds);
        EXPECT_EQ(native.screens[i].number, x11.screens[i].number);
        EXPECT_NE(native.screens[i].number, u"-");
        // The second output is the external display, on either platform.
        EXPECT_EQ(native.screens[i].external, i == 1);
        EXPECT_EQ(x11.screens[i].external, i == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandSessions,
                         ::testing::Values(Compositor::mutter, Compositor::sway, Compositor::kwin),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

const Environment appEnvironment{{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}};

// The shipped app, started as the session's user; its merged output kept.
class SessionApp {
public:
    SessionApp(const WaylandSession& session, const QStringList& arguments = {})
        : child_(session.asUser({QStringLiteral(LUMATRA_EXECUTABLE), arguments, appEnvironment,
                                 ChildProcess::Input::null, ChildProcess::Output::merged}))
    {
        child_.setOutputHandler([this](const QByteArray& bytes) { output_ += bytes; });
    }
    ~SessionApp()
    {
        child_.terminate();
        waitUntil([&] { return child_.exit().has_value(); }, 10s);
    }

    ChildProcess& child() { return child_; }
    std::string output() const { return output_.toStdString(); }

private:
    ChildProcess child_;
    QByteArray output_;
};

// The windows sway shows, as "shell app_id" lines ("xdg_shell lumatra").
QStringList swayWindows(const WaylandSession& session)
{
    QStringList windows;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.contains(QLatin1String("shell")))
            windows << node.value(QLatin1String("shell")).toString() + u' ' +
                           node.value(QLatin1String("app_id")).toString();
        for (const char* key : {"nodes", "floating_nodes"}) {
            for (const auto& child : node.value(QLatin1String(key)).toArray())
                walk(child.toObject());
        }
    };
    walk(QJsonDocument::fromJson(
             session.swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8())
             .object());
    return windows;
}

// The menu's note while the preferred external display is missing.
bool waitsForADisplay(testing::TrayItem& tray)
{
    const QStringList menu = tray.drawnMenu();
    return std::any_of(menu.begin(), menu.end(), [](const QString& entry) {
        return entry.startsWith(u"Waiting for the external display.");
    });
}

TEST(SwaySession, TheTrayLivesInSwaybarAndAnOutputMadeLaterIsTheExternalDisplay)
{
    skipWithout(Compositor::sway);
    WaylandSession session(Compositor::sway, {{1280, 800}});
    {
        QSettings settings(session.home() + QStringLiteral("/.config/Lumatra/Lumatra.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("preferExternalDisplay"), true);
    }
    session.giveToUser(session.home() + QStringLiteral("/.config"));
    SessionApp app(session);

    testing::TrayItem tray(session.bus().connection(QStringLiteral("host")));
    ASSERT_FALSE(tray.registered().first.isEmpty()) << app.output();
    EXPECT_TRUE(waitUntil([&] { return waitsForADisplay(tray); }, 10s))
        << tray.drawnMenu().join(u'\n').toStdString();
    session.swaymsg({QStringLiteral("create_output")});
    EXPECT_TRUE(waitUntil([&] { return !waitsForADisplay(tray); }, 10s))
        << tray.drawnMenu().join(u'\n').toStdString();
    // Now that there is an external display to show it on, a second start
    // hands its flag over, and the window is a native Wayland one.
    session.run(QStringLiteral(LUMATRA_EXECUTABLE), {QStringLiteral("--show-connection")},
                appEnvironment);
    EXPECT_TRUE(waitUntil(
        [&] { return swayWindows(session).contains(QStringLiteral("xdg_shell lumatra")); }, 10s))
        << swayWindows(session).join(u'\n').toStdString() << app.output();
}

// The visible X windows titled `title` on the session's Xwayland.
QStringList xWindows(const WaylandSession& session, const QString& title)
{
    try {
        return session
            .run(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), u'^' + title + u'$'})
            .split(u'\n', Qt::SkipEmptyParts);
    } catch (const std::runtime_error&) {
        return {}; // xdotool fails when it finds none
    }
}

// GNOME's compositor has no tray host. The app runs on Xwayland here, the
// way its window can be found from outside; the tray rule is the same on
// either platform, since the tray is asked for on the bus.
class MutterSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        skipWithout(Compositor::mutter);
        session_.emplace(Compositor::mutter);
        QSettings settings(session_->home() + QStringLiteral("/.config/Lumatra/Lumatra.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("lastDeviceModel"), QStringLiteral("Pixel 8"));
        settings.setValue(QStringLiteral("lastTransport"), QStringLiteral("127.0.0.1:15999"));
        settings.sync();
        session_->giveToUser(session_->home() + QStringLiteral("/.config"));
    }

    std::optional<WaylandSession> session_;
};

TEST_F(MutterSession, WithoutATrayTheWindowOpensAtStartForARememberedPhone)
{
    Environment onXwayland = appEnvironment;
    onXwayland.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ChildProcess child(session_->asUser({QStringLiteral(LUMATRA_EXECUTABLE), {}, onXwayland,
                                         ChildProcess::Input::null, ChildProcess::Output::merged}));
    QByteArray output;
    child.setOutputHandler([&](const QByteArray& bytes) { output += bytes; });
    EXPECT_TRUE(waitUntil(
        [&] { return !xWindows(*session_, QStringLiteral("Lumatra")).isEmpty(); }, 20s))
        << output.toStdString();
    EXPECT_TRUE(child.isRunning());
    child.terminate();
    EXPECT_TRUE(waitUntil([&] { return child.exit().has_value(); }, 10s));
}

TEST(KWinSession, TheShortcutIsNotClaimedWhenTheRealKdePortalBindsNothing)
{
    skipWithout(Compositor::kwin);
    WaylandSession session(Compositor::kwin);
    ChildProcess probe(session.asUser({QStringLiteral(LUMATRA_SESSION_PROBE),
                                       {QStringLiteral("shortcut")},
                                       {{"QT_QPA_PLATFORM", "wayland"}},
                                       ChildProcess::Input::null,
                                       ChildProcess::Output::merged}));
    QByteArray output;
    probe.setOutputHandler([&](const QByteArray& bytes) { output += bytes; });
    // xdg-desktop-portal-kde 5.27 answers BindShortcuts for an app outside
    // Plasma with no shortcuts (it asks System Settings to confirm them,
    // which is not there): the app must not say the combination works.
    EXPECT_TRUE(
        waitUntil([&] { return output.contains("available\n") || !probe.isRunning(); }, 30s))
        << output.toStdString();
    EXPECT_TRUE(output.contains("unavailable\n")) << output.toStdString();
    EXPECT_FALSE(output.contains("\navailable\n") || output.startsWith("available\n"));
    probe.terminate();
    waitUntil([&] { return probe.exit().has_value(); }, 10s);
}

} // namespace
} // namespace lumatra
