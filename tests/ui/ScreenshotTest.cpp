#include "ViewHarness.h"
#include "support/base/EventLoopWait.h"
#include "support/base/ScratchMount.h"
#include "support/release/ReleaseServer.h"
#include "tools/install/ToolsInstallation.h"
#include "ui/ConnectionView.h"
#include "ui/MirrorMenu.h"

#include <QAbstractButton>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

namespace lumatra {
namespace {

// Renders the windows into PNG files for docs/screenshots. Not part of a
// test run: scripts/screenshots runs these under a private X server with
// LUMATRA_SCREENSHOTS naming the folder (and LUMATRA_SCREENSHOTS_FULL=1 for
// the connection window's whole scrolling content instead of the window).
class Screenshots : public testing::ViewHarness<ConnectionView> {
protected:
    std::unique_ptr<ConnectionView> makeView() override
    {
        return std::make_unique<ConnectionView>(model(), [] {});
    }

    void save(const QPixmap& picture, const QString& name)
    {
        const QString folder = qEnvironmentVariable("LUMATRA_SCREENSHOTS");
        ASSERT_FALSE(folder.isEmpty()) << "LUMATRA_SCREENSHOTS names the folder";
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    QTemporaryDir downloads;

    void saveWindow(const QString& name, bool full = false)
    {
        ASSERT_TRUE(testing::waitUntil(
            [this] { return view().isVisible() && model().toolsReport().has_value(); }));
        // Each nesting level of layouts settles in a turn of its own once a
        // late text (the tools check's) changed the heights.
        for (int turn = 0; turn < 8; ++turn)
            QApplication::processEvents();
        QWidget* target = &view();
        if (full || qEnvironmentVariableIntValue("LUMATRA_SCREENSHOTS_FULL"))
            target = find<QScrollArea>("scroll").widget();
        save(target->grab(), name);
    }
};

// The states a user meets most: a first start, a running mirror, a pairing
// that could not find the phone's pairing service by itself, the tools
// check's findings, and pairing by QR code.
TEST_F(Screenshots, DISABLED_ConnectionWindow)
{
    for (InterfaceLanguage language : InterfaceLanguage::allCases) {
        const QString code = language.rawValue();
        restart(language);
        view();
        saveWindow(QStringLiteral("connection-%1-first-run").arg(code));

        restart(language);
        rememberPhone();
        model().setShortcutAvailable(true);
        startMirror(model());
        view();
        saveWindow(QStringLiteral("connection-%1-mirroring").arg(code));

        restart(language);
        model().setCode(QStringLiteral("123456"));
        view();
        model().operation().fail(MirrorError::pairingAddressNeeded);
        saveWindow(QStringLiteral("connection-%1-error").arg(code));

        // The tools check's line under the status: Debian's adb, no scrcpy.
        restart(language);
        model();
        tools_->toolsReport.adb.version = ToolVersion{29, 0, 6};
        tools_->toolsReport.scrcpy = {};
        view();
        saveWindow(QStringLiteral("connection-%1-tools").arg(code));

        // A mistyped address: its error under the field, scrolled into view.
        restart(language);
        model().setShowManual(true);
        model().setConnectionAddress(QStringLiteral("phone.local:5555"));
        view();
        find<QAbstractButton>("connect").click();
        ASSERT_TRUE(testing::waitUntil([&] { return shown("connection-address-error"); }));
        saveWindow(QStringLiteral("connection-%1-address-error").arg(code));

        // "Get scrcpy" under way, held at half by the release server.
        testing::ReleaseServer server;
        const QString sha256 = server.addRelease(
            "big.tar.gz", {.marker = "big", .padding = 8 << 20, .escaping = {}, .withAdb = true});
        restart(language);
        testing::ControllerTest::model([&](MirrorModel::Setup& setup) {
            setup.bundle = testing::builtBundle();
            setup.toolsHelper = ToolsInstallation::helper(QStringLiteral(LUMATRA_FOLDER));
            setup.userTools = downloads.filePath(QStringLiteral("Lumatra/tools"));
            ToolsRelease release = ToolsRelease::scrcpy();
            release.url = server.url(QStringLiteral("stall/big.tar.gz"));
            release.sha256 = sha256;
            setup.toolsRelease = release;
        });
        tools_->toolsReport.adb.version = ToolVersion{29, 0, 6};
        tools_->toolsReport.scrcpy = {};
        view();
        ASSERT_TRUE(testing::waitUntil([this] { return model().toolsReport().has_value(); }));
        model().downloadTools();
        ASSERT_TRUE(testing::waitUntil(
            [this] {
                return model().toolsDownloadProgress() &&
                       model().toolsDownloadProgress()->received > 0;
            },
            std::chrono::seconds(30)));
        saveWindow(QStringLiteral("connection-%1-tools-download").arg(code));
        model().cancelToolsDownload();
        ASSERT_TRUE(testing::waitUntil([this] { return !model().toolsDownloadRunning(); },
                                       std::chrono::seconds(10)));

        // The pairing section's QR way, whole: the code sits below the fold.
        restart(language);
        view();
        find<QAbstractButton>("pairing-way-qr").click();
        saveWindow(QStringLiteral("connection-%1-pairing-qr").arg(code), true);
    }
}

// The menu as it opens from the tray, its language submenu beside it, on a
// plain panel-coloured backdrop.
TEST_F(Screenshots, DISABLED_Menu)
{
    // As on a desktop with an icon theme, which draws the language globe.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    for (InterfaceLanguage language : InterfaceLanguage::allCases) {
        for (const bool mirroring : {false, true}) {
            restart(language);
            rememberPhone();
            if (mirroring)
                startMirror(model());
            MirrorMenu menu(model(), {[] {}, [] {}, [] {}},
                            QStringLiteral(LUMATRA_FOLDER "/share/lumatra/OpenSource"));
            QMenu& top = menu.menu();
            top.popup(QPoint(16, 16));
            auto* languages = top.findChild<QMenu*>(QStringLiteral("languageMenu"));
            ASSERT_NE(languages, nullptr);
            // Not made the active entry: Fusion then hides the separator under it.
            const QRect entry = top.actionGeometry(languages->menuAction());
            languages->popup(top.mapToGlobal(QPoint(top.width() - 4, entry.top())));
            ASSERT_TRUE(
                testing::waitUntil([&] { return top.isVisible() && languages->isVisible(); }));
            QApplication::processEvents();

            const QRect area =
                top.geometry().united(languages->geometry()).adjusted(-16, -16, 16, 16);
            QPixmap picture(area.size());
            picture.fill(QColor(0x3a, 0x3f, 0x46));
            QPainter painter(&picture);
            painter.drawPixmap(top.geometry().topLeft() - area.topLeft(), top.grab());
            painter.drawPixmap(languages->geometry().topLeft() - area.topLeft(),
                               languages->grab());
            painter.end();
            save(picture, QStringLiteral("menu-%1-%2")
                              .arg(language.rawValue(),
                                   mirroring ? QStringLiteral("mirroring") : QStringLiteral("idle")));
            model().shutdown();
        }
    }
}

// Settings that could not be saved: a phone mirrored from a read-only
// settings folder, so the window says it will not be remembered.
TEST_F(Screenshots, DISABLED_SaveFailure)
{
    if (const auto reason = testing::ScratchMount::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    testing::ScratchMount disk;
    for (InterfaceLanguage language : InterfaceLanguage::allCases) {
        restart(language);
        disk.setReadOnly(false);
        QFile::remove(disk.filePath(QStringLiteral("Lumatra.conf")));
        ControllerTest::model([&](MirrorModel::Setup& setup) {
            setup.bundle = testing::builtBundle();
            setup.settingsPath = disk.filePath(QStringLiteral("Lumatra.conf"));
            setup.systemLanguages = QStringList{language.rawValue()};
        });
        disk.setReadOnly(true);
        model().setShortcutAvailable(true);
        startMirror(model());
        model().settings().write({{QStringLiteral("lastDeviceModel"), phone.name}});
        view();
        saveWindow(QStringLiteral("connection-%1-save-failure").arg(language.rawValue()));
        view_.reset();
        model().shutdown();
        model_.reset();
    }
}

} // namespace
} // namespace lumatra
