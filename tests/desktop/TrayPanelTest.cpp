#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/desktop/TrayItem.h"
#include "support/desktop/XfceAppTest.h"
#include "tools/process/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

// The lines of text a menu picture shows: runs of rows with ink in them, the
// check boxes' column and the frame left out. A separator is a faint line,
// not ink; a scroll arrow is ink of its own.
int textLines(const QImage& menu)
{
    int lines = 0;
    int run = 0;
    for (int y = 2; y < menu.height() - 2; ++y) {
        bool ink = false;
        for (int x = 26; x < menu.width() - 4 && !ink; ++x)
            ink = qGray(menu.pixel(x, y)) < 190;
        run = ink ? run + 1 : 0;
        if (run == 4) // a line, not a stray pixel or a rule
            ++lines;
    }
    return lines;
}

// The screenshots' run goes through every language; a test needs one.
QStringList languages()
{
    if (qEnvironmentVariableIsSet("LUMATRA_SCREENSHOTS"))
        return {QStringLiteral("ko"), QStringLiteral("ja"), QStringLiteral("en")};
    return {QStringLiteral("en")};
}

// The built `lumatra` in a real Xfce session: its icon in the panel's
// notification area, its menu drawn by the panel, clicked with the pointer.
class TrayPanel : public testing::XfceAppTest {
protected:

    // A phone is remembered, so the app starts in the tray alone.
    void start(const QString& language = QStringLiteral("en"))
    {
        QSettings settings(session_->configFolder() + QStringLiteral("/Lumatra/Lumatra.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("lastDeviceModel"), QStringLiteral("Pixel 8"));
        settings.setValue(QStringLiteral("lastTransport"), QStringLiteral("127.0.0.1:15999"));
        settings.setValue(QStringLiteral("interfaceLanguage"), language);
        settings.sync();
        startApp(session_->environment());
    }

    // The icon, once the panel draws it: the area is no longer one colour.
    std::optional<QRect> drawnIcon()
    {
        const auto area = session_->trayArea();
        if (!area)
            return std::nullopt;
        const QImage icon = session_->grab().copy(*area);
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                if (icon.pixel(x, y) != icon.pixel(0, 0))
                    return area;
            }
        }
        return std::nullopt;
    }

    // The open menu as drawn, once two grabs in a row agree.
    QImage openMenuPicture()
    {
        QImage last;
        QImage picture;
        waitUntil(
            [&] {
                const auto menu = session_->openMenu();
                if (!menu)
                    return false;
                last = std::exchange(picture, session_->grab().copy(*menu));
                return !picture.isNull() && picture == last;
            },
            20s);
        return picture;
    }

    void closeMenu()
    {
        session_->key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitUntil([&] { return !session_->openMenu(); }, 10s));
    }

    bool windowShown()
    {
        return !session_->windows(QStringLiteral("lumatra"), {200, 200}).isEmpty();
    }

    void saveScreenshot(const QImage& picture, const QString& name)
    {
        const QString folder = qEnvironmentVariable("LUMATRA_SCREENSHOTS");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        }
    }

};

// The panel sizes its menu when it first opens it: whatever changes an
// entry's size after that (an icon set as it opens) leaves scroll arrows
// and hides the last entries until the next opening.
TEST_F(TrayPanel, TheFirstRightClickShowsTheWholeMenuAndALeftClickTheWindow)
{
    for (const QString& language : languages()) {
        SCOPED_TRACE(language.toStdString());
        session_.emplace();
        start(language);
        std::optional<QRect> icon;
        ASSERT_TRUE(waitUntil([&] { return (icon = drawnIcon()).has_value(); }, 30s))
            << "no icon in the panel: " << output_.toStdString();
        ASSERT_FALSE(windowShown()) << "a remembered phone starts in the tray alone";

        session_->click(icon->center(), 3);
        const QImage first = openMenuPicture();
        ASSERT_FALSE(first.isNull()) << "the right click opened no menu";
        closeMenu();

        // What the menu holds, as the panel reads it from the app.
        testing::TrayItem item(session_->bus().connection(QStringLiteral("host")));
        int entries = 0;
        for (const QString& entry : item.drawnMenu())
            entries += entry != QLatin1String("-") && !entry.startsWith(u' ');
        EXPECT_EQ(textLines(first), entries) << "every entry shows, and no scroll arrow";

        session_->click(icon->center(), 3);
        const QImage second = openMenuPicture();
        EXPECT_EQ(textLines(second), entries);
        EXPECT_TRUE(first == second) << "the first opening looks like every later one";
        closeMenu();
        saveScreenshot(first, QStringLiteral("panel-menu-%1").arg(language));

        session_->click(icon->center(), 1);
        EXPECT_TRUE(waitUntil([&] { return windowShown(); }, 20s))
            << "a left click opens the window";
        endSession();
    }
}

// Debian's GNOME shows no tray unless an extension is on: the window opens
// in its place, says so, and closing it (here by the window manager's
// Alt+F4) quits, since nothing could bring it back.
TEST_F(TrayPanel, WithoutATrayTheWindowOpensAndClosingItQuits)
{
    for (const QString& language : languages()) {
        SCOPED_TRACE(language.toStdString());
        session_.emplace(false);
        start(language);
        QList<QRect> window;
        ASSERT_TRUE(waitUntil(
            [&] {
                window = session_->windows(QStringLiteral("lumatra"), {200, 200});
                return !window.isEmpty();
            },
            30s))
            << "a remembered phone, yet the window: no tray. " << output_.toStdString();
        EXPECT_TRUE(output_.contains("No system tray")) << output_.toStdString();
        QImage shown;
        waitUntil(
            [&] {
                const QImage last = std::exchange(shown, session_->grab().copy(window.first()));
                return !shown.isNull() && shown == last;
            },
            20s);
        saveScreenshot(shown, QStringLiteral("no-tray-%1").arg(language));

        session_->key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(waitUntil([&] { return app_->exit().has_value(); }, 20s))
            << "closing the window quits";
        EXPECT_EQ(*app_->exit(), (ProcessExit{ProcessExit::exited, 0}));
        endSession();
    }
}

} // namespace
} // namespace lumatra
