#include "TrayHost.h"
#include "ViewFixture.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/desktop/TrayItem.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

// The application's tray item, read and clicked over the bus the way a
// desktop's tray host does it.
class TrayTest : public testing::ViewFixture {
protected:
    void SetUp() override
    {
        const auto host = testing::trayHostConnection();
        if (!host)
            GTEST_SKIP() << "no X server or D-Bus daemon here";
        tray_.emplace(*host);
    }

    void TearDown() override { app_.reset(); }

    QStringList drawnMenu() { return tray_->drawnMenu(); }
    void click(const QString& label) { tray_->click(label); }

    std::optional<testing::TrayItem> tray_;
    std::unique_ptr<MirrorAppDelegate> app_;
};

TEST_F(TrayTest, IdleMenuAsTheHostSeesIt)
{
    rememberPhone();
    app_ = launchApplication();
    EXPECT_EQ(drawnMenu(),
              (QStringList{"Pixel 8 (off)", "Ready to mirror (off)", "-", "Open Mirror",
                           "Connection Window…", "Use External Display [ ]", "Start at Login [ ]",
                           "Language >", "  한국어 ( )", "  日本語 ( )", "  English (x)", "-",
                           "Open-Source Notices", "Quit Lumatra"}));

    // Clicking an item runs it; a click on the icon itself shows the window too.
    click(QStringLiteral("Connection Window…"));
    ASSERT_TRUE(testing::waitUntil(
        [&] { return app_->connectionWindow() && app_->connectionWindow()->isVisible(); }, 10s));
    app_->connectionWindow()->hide();
    tray_->activate();
    EXPECT_TRUE(testing::waitUntil([&] { return app_->connectionWindow()->isVisible(); }, 10s));

    click(QStringLiteral("Use External Display"));
    EXPECT_TRUE(testing::waitUntil([&] { return app_->model().preferExternalDisplay(); }, 10s));
    EXPECT_TRUE(drawnMenu().contains("Use External Display [x]"));
}

TEST_F(TrayTest, MirroringMenuAsTheHostSeesIt)
{
    rememberPhone();
    app_ = launchApplication();
    // Every size a host may pick, each a phone on a clear ground: grey
    // screen while idle, green while mirroring.
    const auto screenIs = [this](QRgb colour) {
        const QList<QImage> images = tray_->iconImages();
        QList<int> sizes;
        for (const QImage& image : images) {
            sizes << image.width();
            const int s = image.width();
            if (image.height() != s || qAlpha(image.pixel(0, 0)) != 0 ||
                qAlpha(image.pixel(s - 1, s - 1)) != 0 ||
                image.pixel(s * 24 / 64, s * 42 / 64) != colour)
                return false;
        }
        return sizes == QList<int>{16, 22, 24, 32, 48, 64};
    };
    EXPECT_TRUE(screenIs(qRgb(0xc9, 0xcd, 0xd2)));
    startMirror(app_->model());
    EXPECT_TRUE(testing::waitUntil([&] { return drawnMenu().value(3) == "Close Mirror"; }, 10s));
    EXPECT_EQ(
        drawnMenu(),
        (QStringList{"Pixel 8 (off)", "Mirroring (off)", "-", "Close Mirror",
                     "Open Keyboard Settings on Phone", "Connection Window…",
                     "Use External Display [ ]", "Start at Login [ ]", "Language >", "  한국어 ( )",
                     "  日本語 ( )", "  English (x)", "-", "Open-Source Notices", "Quit Lumatra"}));
    EXPECT_TRUE(testing::waitUntil([&] { return screenIs(qRgb(0x2f, 0x9e, 0x57)); }, 10s))
        << "a running mirror shows in the icon";

    // The language switch retranslates what the host shows, the status too.
    click(QStringLiteral("한국어"));
    EXPECT_TRUE(testing::waitUntil([&] { return drawnMenu().value(1) == "미러링 중 (off)"; }, 10s));
    EXPECT_EQ(drawnMenu().value(3), "미러링 닫기");

    click(QStringLiteral("미러링 닫기"));
    EXPECT_TRUE(testing::waitUntil([&] { return !app_->model().mirroring(); }, 10s));
    EXPECT_TRUE(testing::waitUntil([&] { return drawnMenu().value(3) == "미러링 열기"; }, 10s));
}

// Under X without a window manager, activation is only what the app asks for.
TEST_F(TrayTest, ShowConnectionActivatesOnlyWhenAsked)
{
    rememberPhone();
    app_ = launchApplication({QStringLiteral("--show-connection")});
    QWidget* window = app_->connectionWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_TRUE(testing::waitUntil([&] { return window->windowHandle()->isExposed(); }, 10s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isActiveWindow());
    app_->showConnection();
    EXPECT_TRUE(testing::waitUntil([&] { return window->isActiveWindow(); }, 10s));
}

} // namespace
} // namespace lumatra
