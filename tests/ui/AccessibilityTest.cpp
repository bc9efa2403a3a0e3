#include "ViewHarness.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "ui/CollapsibleSection.h"
#include "ui/ConnectionView.h"
#include "ui/ViewStyle.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace lumatra {
namespace {

// The window as a screen reader meets it: what each control says, what is
// announced, where the focus goes, and whether the text can be read.
class Accessibility : public testing::ViewHarness<ConnectionView> {
protected:
    void SetUp() override
    {
    }
    void TearDown() override
    {
        view_.reset();
    }

    std::unique_ptr<ConnectionView> makeView() override
    {
        return std::make_unique<ConnectionView>(model(), [] {});
    }

    QAccessibleInterface* spoken(const char* name)
    {
        return QAccessible::queryAccessibleInterface(&find(name));
    }
};

TEST_F(Accessibility, ControlsSpeakTheirLabelsNotTheirIdentifiers)
{
    view();
    settle();
    QSet<QString> identifiers;
    for (QWidget* widget : view().findChildren<QWidget*>()) {
        if (!widget->objectName().isEmpty())
            identifiers.insert(widget->objectName());
    }
    for (QWidget* widget : view().findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&view()))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(identifiers.contains(face->text(QAccessible::Name)))
            << widget->objectName().toStdString() << " speaks its identifier";
    }
    struct Case {
        const char* widget;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {"pairing-way-code", QAccessible::RadioButton, "Pairing code"},
        {"pairing-way-qr", QAccessible::RadioButton, "QR code"},
        {"pairing-code", QAccessible::EditableText, "Pairing code"},
        {"pairing-submit", QAccessible::Button, "Pair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        EXPECT_EQ(spoken(c.widget)->role(), c.role);
        EXPECT_EQ(spoken(c.widget)->text(QAccessible::Name), c.name);
    }
    // Headers say whether they are open, and open with Return as with Space.
    auto& manual = find<CollapsibleSection>("pairing-manual");
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(&manual.header());
    EXPECT_TRUE(header->state().expandable);
    EXPECT_FALSE(header->state().expanded);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&find<CollapsibleSection>("pairing-section").header())
                    ->state()
                    .expanded);
    QTest::keyClick(&manual.header(), Qt::Key_Return);
    EXPECT_TRUE(model().showPairingAddress());
    EXPECT_TRUE(header->state().expanded);
    QTest::keyClick(&manual.header(), Qt::Key_Space);
    EXPECT_FALSE(model().showPairingAddress());
}

TEST_F(Accessibility, TheCodeErrorIsAnAlertAndMarksTheField)
{
    view();
    settle();
    find<QAbstractButton>("pairing-submit").click();
    ASSERT_TRUE(shown("pairing-code-error"));
    // The events themselves reach a screen reader only where Qt's bridge runs:
    // the desktop level's ScreenReader test hears them over AT-SPI.
    EXPECT_EQ(spoken("pairing-code-error")->role(), QAccessible::Notification);
    EXPECT_EQ(spoken("pairing-code-error")->text(QAccessible::Name), text("error.code"));
    EXPECT_EQ(spoken("pairing-code")->text(QAccessible::Description), text("error.code"));
}

TEST_F(Accessibility, TabFollowsTheLayoutAndBusyWorkKeepsTheFocus)
{
    model().setShowPairingAddress(true);
    view();
    settle();
    // The pairing section's controls, in Tab order, go down the window.
    QStringList order;
    int lastTop = -1;
    QWidget* widget = &find<CollapsibleSection>("pairing-section").header();
    for (int step = 0; step < 12; ++step, widget = widget->nextInFocusChain()) {
        if (!widget->isVisibleTo(&view()) || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        order << widget->objectName();
        const int top = widget->mapTo(&view(), QPoint()).y();
        EXPECT_GE(top, lastTop) << widget->objectName().toStdString() << " jumps back up";
        lastTop = top;
    }
    EXPECT_TRUE(order.contains(QStringLiteral("pairing-address")));

    // Busy: the focus waits on Cancel, and returns to the code after.
    ASSERT_TRUE(activated());
    find("pairing-code").setFocus();
    startBusyFlow(model(), MirrorStatus::pairing);
    settle();
    EXPECT_EQ(view().focusWidget(), &find("mirror-action"));
    // Straight back, never by way of another stop a screen reader would read out.
    QStringList focused;
    QObject watching;
    QObject::connect(qApp, &QApplication::focusChanged, &watching, [&](QWidget*, QWidget* now) {
        focused << (now ? now->objectName() : QStringLiteral("(none)"));
    });
    model().closeMirror(); // the Cancel action
    settle();
    EXPECT_TRUE(testing::waitUntil([&] { return view().focusWidget() == &find("pairing-code"); }));
    EXPECT_EQ(focused, QStringList{QStringLiteral("pairing-code")});
}

// WCAG AA: every text the window draws reads at 4.5:1 on what is behind it.
// Open Mirror greyed out for missing tools must not look like the live one.
TEST_F(Accessibility, AGreyedOutMainActionLooksGreyedOut)
{
    rememberPhone();
    view();
    settle();
    auto& action = find<QAbstractButton>("mirror-action");
    ASSERT_TRUE(action.isEnabled());
    const QImage live = action.grab().toImage();

    restart();
    model();
    tools_->toolsReport.scrcpy = {};
    rememberPhone();
    view();
    ASSERT_TRUE(testing::waitUntil([this] { return model().toolsReport().has_value(); }));
    settle();
    auto& greyed = find<QAbstractButton>("mirror-action");
    ASSERT_FALSE(greyed.isEnabled());
    const QImage shown = greyed.grab().toImage();
    ASSERT_EQ(shown.size(), live.size());
    const QPoint middle(live.width() / 4, live.height() / 2);
    EXPECT_NE(QColor(shown.pixel(middle)), QColor(live.pixel(middle)));
}

TEST_F(Accessibility, EveryLabelMeetsTheContrastMinimum)
{
    const std::function<void()> states[] = {
        [] {},
        [this] {
            find<QAbstractButton>("pairing-submit").click(); // the code error
            model().operation().fail(MirrorError::pairingFailed);
        },
        [this] {
            restart();
            rememberPhone();
        },
    };
    for (const auto& reach : states) {
        view();
        reach();
        view();
        settle();
        for (QWidget* widget : view().findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(widget);
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (!widget->isVisibleTo(&view()) || (!label && !button) || !widget->isEnabled())
                continue;
            if ((label && label->text().isEmpty()) || (button && button->text().isEmpty()))
                continue;
            SCOPED_TRACE(widget->objectName().toStdString());
            QImage picture = widget->grab().toImage();
            // A button's frame is not its label.
            if (button && picture.width() > 8 && picture.height() > 8)
                picture = picture.copy(picture.rect().adjusted(4, 4, -4, -4));
            QHash<QRgb, int> counts;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    ++counts[picture.pixel(x, y)];
            QRgb background = 0;
            int most = 0;
            for (auto it = counts.begin(); it != counts.end(); ++it) {
                if (it.value() > most) {
                    most = it.value();
                    background = it.key();
                }
            }
            double best = 1;
            for (auto it = counts.begin(); it != counts.end(); ++it)
                best = std::max(best, ViewStyle::contrast(QColor(it.key()), QColor(background)));
            EXPECT_GE(best, 4.5) << (label ? label->text() : button->text()).toStdString();
        }
        restart();
    }
}

} // namespace
} // namespace lumatra
