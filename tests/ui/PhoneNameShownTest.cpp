// A phone's name that looks like markup, where the user sees it.

#include "ViewHarness.h"
#include "support/base/QtPrinting.h"
#include "ui/ConnectionView.h"
#include "ui/MirrorMenu.h"

#include <QAction>
#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

class PhoneNameShownTest : public testing::ViewHarness<ConnectionView> {
protected:
    std::unique_ptr<ConnectionView> makeView() override
    {
        return std::make_unique<ConnectionView>(model(), [] {});
    }
};

TEST_F(PhoneNameShownTest, MarkupInANameIsText)
{
    const QString name = QStringLiteral("<b>Evil</b> <img src=x> &amp;");
    rememberPhone(name + QStringLiteral("\n\u202Etail"));
    auto& label = find<QLabel>("device-name");
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), name + QStringLiteral(" tail"));

    MirrorMenu menu(model(), {[] {}, [] {}, [] {}}, std::nullopt,
                    AutostartEntry(dir_.filePath(QStringLiteral("autostart.desktop")), {}));
    auto* device = menu.menu().findChild<QAction*>(QStringLiteral("device"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->text(), QStringLiteral("<b>Evil</b> <img src=x> &&amp; tail"));
    // A host that draws the tip itself reads markup on the first line: the
    // name goes on a line of its own.
    EXPECT_EQ(menu.trayIcon().toolTip(),
              QStringLiteral("Lumatra\n") + name + QStringLiteral(" tail\nReady to mirror"));
    EXPECT_FALSE(Qt::mightBeRichText(menu.trayIcon().toolTip()));
    model().shutdown();
}

} // namespace
} // namespace lumatra
