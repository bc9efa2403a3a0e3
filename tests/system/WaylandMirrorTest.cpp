// The real scrcpy client started by the shipped `lumatra` in real Wayland
// sessions, against the fake phone playing scrcpy's server: where the mirror
// window lands and whether it stays on top, read from the session's
// Xwayland as X clients see it. mutter and KWin honour both through
// Xwayland; sway tiles every window on the focused output (see the README),
// so it has no case here.

#include "controller/RememberedPhoneStore.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/TestPatternVideo.h"
#include "support/base/EventLoopWait.h"
#include "support/desktop/WaylandSession.h"
#include "support/process/AppFolder.h"
#include "tools/process/ChildProcess.h"

#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
using testing::WaylandSession;
using Compositor = WaylandSession::Compositor;
namespace fakePhone = testing::fakePhone;

class WaylandMirror : public ::testing::TestWithParam<Compositor> {
protected:
    void SetUp() override
    {
        if (const auto reason = WaylandSession::unavailableReason(GetParam()))
            GTEST_SKIP() << qPrintable(*reason);
        if (const auto reason = testing::AppFolder::realScrcpyUnavailable())
            GTEST_SKIP() << qPrintable(*reason);
        session_.emplace(GetParam());
        static const auto pattern = testing::TestPatternVideo::make(540, 1200);
        phone_.setVideo(pattern);
        phone_.start();
        folder_.useRealAdb();
        ASSERT_TRUE(folder_.useRealScrcpy());
        program_ = folder_.installApplication();
        session_->giveToUser(folder_.path());
        const QString settingsPath =
            session_->home() + QStringLiteral("/.config/Lumatra/Lumatra.conf");
        {
            SettingsFile file(settingsPath);
            RememberedPhoneStore(file).write({phone_.address(), fakePhone::serial,
                                              fakePhone::guid.toLower(), fakePhone::model,
                                              phone_.address()});
        }
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("interfaceLanguage"), QStringLiteral("en"));
        settings.setValue(QStringLiteral("preferExternalDisplay"), true);
        settings.setValue(QStringLiteral("alwaysOnTop"), true);
        settings.sync();
        session_->giveToUser(session_->home() + QStringLiteral("/.config"));
    }

    void TearDown() override
    {
        if (app_) {
            app_->terminate();
            EXPECT_TRUE(waitUntil([&] { return app_->exit().has_value(); }, 15s));
        }
    }

    void start()
    {
        app_.emplace(session_->asUser({program_, {QStringLiteral("--open-mirror")}, {},
                                       ChildProcess::Input::null, ChildProcess::Output::merged}));
        app_->setOutputHandler([this](const QByteArray& bytes) { output_ += bytes; });
    }

    // The visible mirror window's id, once there is one. (It is titled
    // "Lumatra · MODEL"; xdotool matches no title with the middle dot.)
    std::optional<QString> mirrorWindow()
    {
        try {
            const QString ids = session_->run(
                QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QRegularExpression::escape(fakePhone::model) + u'$'});
            return ids.split(u'\n', Qt::SkipEmptyParts).value(0);
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }

    std::optional<WaylandSession> session_;
    testing::FakePhone phone_;
    testing::AppFolder folder_;
    QString program_;
    std::optional<ChildProcess> app_;
    QByteArray output_;
};

TEST_P(WaylandMirror, LandsOnTheExternalDisplayAndStaysOnTopThroughXwayland)
{
    start();
    std::optional<QString> window;
    ASSERT_TRUE(waitUntil([&] { return (window = mirrorWindow()).has_value(); }, 30s))
        << output_.toStdString();
    // Read once the window manager has placed it (a map, then a move).
    QString geometry;
    QString state;
    const bool placed = waitUntil(
        [&] {
            geometry = session_->run(QStringLiteral("xdotool"),
                                     {QStringLiteral("getwindowgeometry"), *window});
            state = session_->run(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), *window, QStringLiteral("_NET_WM_STATE")});
            static const QRegularExpression position(QStringLiteral("Position: (\\d+),"));
            const auto match = position.match(geometry);
            return match.hasMatch() && match.captured(1).toInt() >= 1280 &&
                   state.contains(u"_NET_WM_STATE_ABOVE");
        },
        15s);
    EXPECT_TRUE(placed) << geometry.toStdString() << state.toStdString();
}

INSTANTIATE_TEST_SUITE_P(FloatingCompositors, WaylandMirror,
                         ::testing::Values(Compositor::mutter, Compositor::kwin),
                         [](const auto& info) {
                             return std::string(info.param == Compositor::mutter ? "mutter"
                                                                                 : "kwin");
                         });

} // namespace
} // namespace lumatra
