// The connection window's tools note: "Get scrcpy", the download's progress
// with Cancel, and the failure line, over the real download helper and a
// release server on loopback.

#include "ViewHarness.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/release/ReleaseServer.h"
#include "tools/install/ToolsInstallation.h"
#include "ui/ConnectionView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

class ToolsNoteTest : public testing::ViewHarness<ConnectionView> {
protected:
    std::unique_ptr<ConnectionView> makeView() override
    {
        return std::make_unique<ConnectionView>(model(), [] {});
    }

    // A controller whose download fetches `path` from the server, expecting `sha256`.
    void downloadsFrom(const QString& path, const QString& sha256)
    {
        testing::ControllerTest::model([&](MirrorModel::Setup& setup) {
            setup.bundle = testing::builtBundle();
            setup.toolsHelper = ToolsInstallation::helper(QStringLiteral(LUMATRA_FOLDER));
            setup.userTools = data.filePath("Lumatra/tools");
            ToolsRelease release = ToolsRelease::scrcpy();
            release.url = server.url(path);
            release.sha256 = sha256;
            setup.toolsRelease = release;
        });
        // An installed Lumatra on Debian 12 with no scrcpy.
        tools_->toolsReport.scrcpy = {};
        tools_->toolsReport.serverFilePresent = false;
        view().show();
        ASSERT_TRUE(waitUntil([&] { return model().toolsReport().has_value(); }));
    }

    bool shown(const char* name) { return find<QWidget>(name).isVisibleTo(&view()); }

    // A key as the keyboard sends it, to whatever has the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &view(), Qt::Key(key), modifiers);
    }

    static QString focused()
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    // Tab, as often as it takes (a bound), until `name` has the focus.
    bool tabTo(const char* name)
    {
        for (int step = 0; step < 60; ++step) {
            if (focused() == QLatin1String(name))
                return true;
            press(Qt::Key_Tab);
        }
        return false;
    }

    testing::ReleaseServer server;
    QTemporaryDir data;
};

TEST_F(ToolsNoteTest, GetScrcpyShowsProgressAndCancelKeepsTheNote)
{
    const QString sha256 = server.addRelease(
        "big.tar.gz", {.marker = "big", .padding = 2 << 20, .escaping = {}, .withAdb = true});
    downloadsFrom("stall/big.tar.gz", sha256);
    EXPECT_TRUE(shown("tools-note"));
    EXPECT_TRUE(find<QLabel>("tools-note").text().contains("“Get scrcpy”"));
    ASSERT_TRUE(shown("tools-get"));
    EXPECT_EQ(find<QAbstractButton>("tools-get").text(), "Get scrcpy");
    EXPECT_FALSE(shown("tools-download"));
    EXPECT_FALSE(find<QWidget>("mirror-action").isEnabled()) << "no mirror can run";

    find<QAbstractButton>("tools-get").click();
    EXPECT_FALSE(shown("tools-get")) << "one download at a time";
    ASSERT_TRUE(waitUntil([&] { return find<QProgressBar>("tools-download-progress").value() > 0; },
                          30s));
    EXPECT_TRUE(shown("tools-download"));
    const auto& bar = find<QProgressBar>("tools-download-progress");
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_LT(bar.value(), 100) << "the server holds back the second half";
    const QString progress = find<QLabel>("tools-download-text").text();
    EXPECT_TRUE(QRegularExpression(R"(^Downloading scrcpy 3\.3\.4: [0-9.]+ [KM]B of [0-9.]+ MB \([0-9]+%\)$)")
                    .match(progress)
                    .hasMatch())
        << progress.toStdString();

    find<QAbstractButton>("tools-download-cancel").click();
    ASSERT_TRUE(waitUntil([&] { return !model().toolsDownloadRunning(); }, 10s));
    EXPECT_FALSE(shown("tools-download"));
    EXPECT_FALSE(shown("tools-download-failure")) << "a cancel is not a failure";
    EXPECT_TRUE(shown("tools-get")) << "it can be asked again";
    EXPECT_FALSE(QFile::exists(data.filePath("Lumatra/tools")));
}

// The keyboard alone: Tab reaches the note, its text is copied, Get scrcpy
// starts the download and the focus stays in the note through Cancel.
TEST_F(ToolsNoteTest, TheKeyboardReachesCopiesAndGetsScrcpy)
{
    const QString sha256 = server.addRelease(
        "big.tar.gz", {.marker = "big", .padding = 2 << 20, .escaping = {}, .withAdb = true});
    downloadsFrom("stall/big.tar.gz", sha256);
    ASSERT_TRUE(activated());
    ASSERT_TRUE(tabTo("tools-note")) << "Tab never reaches the note";
    QApplication::clipboard()->clear();
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), find<QLabel>("tools-note").text());

    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "tools-get") << "Get scrcpy comes next";
    press(Qt::Key_Space);
    ASSERT_TRUE(model().toolsDownloadRunning());
    EXPECT_EQ(focused(), "tools-download-cancel");
    ASSERT_TRUE(waitUntil([&] { return find<QProgressBar>("tools-download-progress").value() > 0; },
                          30s));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !model().toolsDownloadRunning(); }, 10s));
    EXPECT_EQ(focused(), "tools-get") << "back where it started";
}

TEST_F(ToolsNoteTest, AFailureIsOneLineUnderTheNote)
{
    server.addRelease("release.tar.gz");
    downloadsFrom("release.tar.gz", QString(64, u'0'));
    find<QAbstractButton>("tools-get").click();
    ASSERT_TRUE(waitUntil([&] { return shown("tools-download-failure"); }, 30s));
    EXPECT_EQ(find<QLabel>("tools-download-failure").text(),
              "The download is not the published scrcpy release (its checksum differs), so "
              "nothing was installed. Try again later.");
    EXPECT_TRUE(shown("tools-get"));
    EXPECT_FALSE(shown("tools-download"));
}

} // namespace
} // namespace lumatra
