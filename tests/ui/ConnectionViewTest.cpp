#include "ViewHarness.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/base/ScopedEnvironment.h"
#include "ui/CollapsibleSection.h"
#include "ui/ConnectionView.h"
#include "ui/StatusDot.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QToolButton>

namespace lumatra {
namespace {

using Tone = StatusDot::Tone;

class ConnectionViewTest : public testing::ViewHarness<ConnectionView> {
protected:
    std::unique_ptr<ConnectionView> makeView() override
    {
        return std::make_unique<ConnectionView>(model(), [this] { ++mirrorRequests_; });
    }

    void click(const char* name) { find<QAbstractButton>(name).click(); }
    void clickHeader(const char* section) { find<CollapsibleSection>(section).header().click(); }
    QString shownText(const char* name) { return find<QLabel>(name).text(); }

    int mirrorRequests_ = 0;
};

TEST_F(ConnectionViewTest, ShowsWhatEachStateAllows)
{
    struct Case {
        const char* label;
        std::function<void()> reach;
        const char* status;
        bool deviceName;
        const char* action; // none: no action row
        bool progress;
        bool connectionEnabled;
        bool keyboardSettings;
        Tone tone;
        bool diagnostics;
    };
    const Case cases[] = {
        {"first run, idle", [] {}, "status.first_connection", false, nullptr, false, true,
         false, Tone::accent, false},
        {"remembered phone, idle", [this] { rememberPhone(); }, "status.ready", true,
         "action.open", false, true, false, Tone::accent, false},
        {"remembered phone, finding it",
         [this] {
             rememberPhone();
             startBusyFlow(model());
         },
         "status.finding", true, "action.cancel", true, false, false, Tone::accent, false},
        {"first run, pairing", [this] { startBusyFlow(model(), MirrorStatus::pairing); },
         "status.pairing", false, "action.cancel", true, false, false, Tone::accent, false},
        {"mirroring", [this] { startMirror(model()); }, "status.mirroring", true, "action.close",
         false, false, true, Tone::mirroring, false},
        {"the mirror failed", [this] { failMirror(); }, "error.mirror", true, "action.open",
         false, true, false, Tone::error, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        c.reach();
        view();

        EXPECT_EQ(model().status().key(), c.status);
        EXPECT_EQ(shownText("status-text"), text(c.status));
        EXPECT_EQ(find<StatusDot>("status-dot").tone(), c.tone);
        EXPECT_EQ(shown("device-name"), c.deviceName);
        if (c.deviceName) {
            EXPECT_EQ(shownText("device-name"), phone.name);
        }
        // No shortcut is held here: the note says how to bind one in every state.
        EXPECT_TRUE(shown("shortcut-note"));
        EXPECT_EQ(shown("action-row"), c.action != nullptr);
        if (c.action) {
            EXPECT_EQ(find<QAbstractButton>("mirror-action").text(), text(c.action));
        }
        EXPECT_EQ(shown("progress"), c.progress);
        EXPECT_EQ(find("connection-section").isEnabled(), c.connectionEnabled);
        EXPECT_EQ(find("pairing-code").isEnabled(), c.connectionEnabled);
        EXPECT_TRUE(find("options-section").isEnabled());
        EXPECT_TRUE(find("option-audio").isEnabled());
        EXPECT_EQ(shown("keyboard-settings"), c.keyboardSettings);
        EXPECT_EQ(shown("diagnostics"), c.diagnostics);
        EXPECT_EQ(shown("diagnostics-separator"), c.diagnostics);
        if (c.diagnostics) {
            EXPECT_EQ(shownText("diagnostics-text"), model().diagnosticText().value_or(QString()));
        }
    }
}

TEST_F(ConnectionViewTest, TheShortcutNoteSaysHowToBindTheCommandFromTheFirstRun)
{
    struct Case {
        const char* label;
        bool remembered;
        bool available;
        const char* desktop;
        const char* note; // none: no note
    };
    const Case cases[] = {
        {"first run, none held, GNOME", false, false, "GNOME", "shortcut.unavailable.gnome"},
        {"first run, none held, Ubuntu's GNOME", false, false, "ubuntu:GNOME",
         "shortcut.unavailable.gnome"},
        {"first run, none held, KDE", false, false, "KDE", "shortcut.unavailable.kde"},
        {"remembered, none held, KDE", true, false, "KDE", "shortcut.unavailable.kde"},
        {"first run, none held, sway", false, false, "sway", "shortcut.unavailable"},
        {"remembered, none held, no desktop named", true, false, "", "shortcut.unavailable"},
        {"remembered, held", true, true, "GNOME", "shortcut.help"},
        {"first run, held", false, true, "KDE", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        const testing::ScopedEnvironment desktop({{"XDG_CURRENT_DESKTOP", c.desktop}});
        if (c.remembered)
            rememberPhone();
        model().setShortcutAvailable(c.available);
        view();
        EXPECT_EQ(shown("shortcut-note"), c.note != nullptr);
        if (c.note) {
            EXPECT_EQ(shownText("shortcut-note"), text(c.note));
        }
    }
}

TEST_F(ConnectionViewTest, TheMainActionOpensThroughTheCallbackAndClosesDirectly)
{
    struct Case {
        const char* label;
        std::function<void()> reach;
        int mirrorRequests;
    };
    const Case cases[] = {
        {"open asks through the callback", [this] { rememberPhone(); }, 1},
        {"close ends the mirror", [this] { startMirror(model()); }, 0},
        {"cancel ends the attempt",
         [this] {
             rememberPhone();
             startBusyFlow(model());
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        mirrorRequests_ = 0;
        c.reach();
        click("mirror-action");
        EXPECT_EQ(mirrorRequests_, c.mirrorRequests);
        EXPECT_FALSE(model().mirroring() || model().busy() || model().wantsMirror());
        EXPECT_EQ(model().status().key(), "status.ready");
    }
}

TEST_F(ConnectionViewTest, OpenStaysLiveWhileThePreferredDisplayIsMissingAndSaysWhy)
{
    rememberPhone();
    storeSetting(QStringLiteral("preferExternalDisplay"), QStringLiteral("true"));
    // The request the application makes, here without a window to show.
    ConnectionView shownView(model(), [this] { model().requestMirror([] {}); });
    shownView.show();
    ASSERT_FALSE(model().secondaryDisplayAvailable());
    auto* action = shownView.findChild<QAbstractButton*>(QStringLiteral("mirror-action"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), text("action.open"));
    ASSERT_TRUE(action->isEnabled()) << "unlike the tray's item, which its help line explains";

    action->click();
    EXPECT_FALSE(model().busy() || model().wantsMirror());
    EXPECT_EQ(model().status(), MirrorStatus(MirrorError::secondaryDisplayUnavailable));
    EXPECT_EQ(shownView.findChild<QLabel*>(QStringLiteral("status-text"))->text(),
              text("error.secondary_display"));
}

TEST_F(ConnectionViewTest, AnErrorStatusOpensTheSectionThatHelps)
{
    struct Case {
        MirrorError error;
        bool remembered;
        bool pairing, pairingAddress, manual;
    };
    const Case cases[] = {
        {MirrorError::pairingAddressNeeded, false, true, true, false},
        {MirrorError::noDevice, false, true, false, false},
        {MirrorError::noDevice, true, false, false, false},
        {MirrorError::connectAddressNeeded, false, false, false, true},
        {MirrorError::identityNeeded, true, true, false, false},
        {MirrorError::pairingFailed, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.error.key()) + (c.remembered ? ", remembered" : ""));
        restart();
        if (c.remembered)
            rememberPhone();
        model().setShowPairing(false);
        view();
        model().operation().fail(c.error);
        EXPECT_EQ(model().showPairing(), c.pairing);
        EXPECT_EQ(model().showPairingAddress(), c.pairingAddress);
        EXPECT_EQ(model().showManual(), c.manual);
        EXPECT_EQ(find<CollapsibleSection>("pairing-section").isExpanded(), c.pairing);
        EXPECT_EQ(find<CollapsibleSection>("pairing-manual").isExpanded(), c.pairingAddress);
        EXPECT_EQ(find<CollapsibleSection>("manual-section").isExpanded(), c.manual);
    }
}

TEST_F(ConnectionViewTest, SectionsOpenOnlyOnAChangeAndNeverCloseByThemselves)
{
    rememberPhone();
    model().operation().fail(MirrorError::connectAddressNeeded);
    view();
    EXPECT_FALSE(model().showManual()) << "the status the view was shown with is no change";

    model().operation().fail(MirrorError::pairingFailed);
    model().operation().fail(MirrorError::connectAddressNeeded);
    ASSERT_TRUE(model().showManual());
    model().closeMirror();
    EXPECT_EQ(model().status().key(), "status.ready");
    EXPECT_TRUE(model().showManual());
    EXPECT_TRUE(find<CollapsibleSection>("manual-section").isExpanded());
}

TEST_F(ConnectionViewTest, DiscoveryRunsWhileThePairingSectionIsOpen)
{
    ASSERT_TRUE(model().showPairing());
    // Each discovery waits on virtual time until it is cancelled.
    tools_->latency[QStringLiteral("services")] = std::chrono::hours(1);
    auto discoveries = [this] { return tools_->callsTo(QStringLiteral("services")).size(); };
    auto waiting = [this] { return clock_.pendingTimers() > 0; };
    ConnectionView hidden(model(), [] {});
    QApplication::processEvents();
    EXPECT_EQ(discoveries(), 0) << "nothing runs before the view is shown";

    view();
    ASSERT_TRUE(testing::waitUntil([&] { return discoveries() == 1 && waiting(); }));
    model().setShowPairing(true);
    QApplication::processEvents();
    EXPECT_EQ(discoveries(), 1) << "the same value starts nothing new";

    model().setShowPairing(false);
    EXPECT_TRUE(testing::waitUntil([&] { return !waiting(); })) << "closing cancels the discovery";
    QApplication::processEvents();
    EXPECT_EQ(discoveries(), 1);

    model().setShowPairing(true);
    EXPECT_TRUE(testing::waitUntil([&] { return discoveries() == 2 && waiting(); }));
    view_.reset();
    EXPECT_TRUE(testing::waitUntil([&] { return !waiting(); })) << "the view takes it along";
}

TEST_F(ConnectionViewTest, ControlsWriteTheControllerAndFollowIt)
{
    rememberPhone();
    view();

    click("option-audio");
    EXPECT_TRUE(model().forwardAudio());
    model().setAlwaysOnTop(true);
    EXPECT_TRUE(find<QCheckBox>("option-always-on-top").isChecked());
    EXPECT_EQ(shownText("input-note"), text("input.physical_help"));
    click("option-physical-keyboard");
    EXPECT_FALSE(model().usePhysicalKeyboard());
    EXPECT_EQ(shownText("input-note"), text("input.standard_help"));

    clickHeader("manual-section");
    EXPECT_TRUE(model().showManual());
    EXPECT_TRUE(shown("connection-address"));
    auto& address = find<QLineEdit>("connection-address");
    QTest::keyClicks(&address, "192.168.1.20:37099");
    EXPECT_EQ(model().connectionAddress(), "192.168.1.20:37099");
    QTest::keyClick(&address, Qt::Key_Return);
    EXPECT_FALSE(model().busy()) << "Return in the address field does not connect";
    click("connect");
    EXPECT_TRUE(model().busy());
    EXPECT_EQ(model().status().key(), "status.finding");
    model().closeMirror();

    clickHeader("manual-section");
    EXPECT_FALSE(model().showManual());
    EXPECT_FALSE(shown("connection-address"));
    clickHeader("pairing-section");
    EXPECT_TRUE(model().showPairing());
    clickHeader("pairing-manual");
    EXPECT_TRUE(model().showPairingAddress());

    auto& privacy = find<CollapsibleSection>("privacy");
    EXPECT_FALSE(privacy.isExpanded());
    clickHeader("privacy");
    EXPECT_TRUE(privacy.isExpanded());
    EXPECT_EQ(shownText("privacy-text"), model().privacyText());
    EXPECT_FALSE(model().privacyText().isEmpty());
}

TEST_F(ConnectionViewTest, CopyReplacesTheClipboardWithTheShownDiagnostics)
{
    failMirror();
    view();
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("something else"));
    const QString shownDiagnostics = shownText("diagnostics-text");
    ASSERT_EQ(shownDiagnostics, model().diagnosticText().value_or(QString()));
    ASSERT_TRUE(shownDiagnostics.contains(text("diagnostic.codec")));

    click("diagnostics-copy");
    EXPECT_EQ(clipboard->text(), shownDiagnostics);
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
}

// Every text a user can meet in the view: labels, buttons, section titles,
// placeholders and spoken labels.
QSet<QString> textsOf(QWidget& root)
{
    QSet<QString> texts;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->placeholderText();
        texts << widget->accessibleName() << widget->accessibleDescription();
    }
    texts << root.windowTitle();
    texts.remove(QString());
    return texts;
}

// Every key of the string tables.
QStringList allKeys()
{
    QFile table(QStringLiteral(LUMATRA_SOURCE_DIR "/resources/translations/lumatra_en.ts"));
    EXPECT_TRUE(table.open(QIODevice::ReadOnly));
    static const QRegularExpression id(QStringLiteral("<message id=\"([^\"]+)\""));
    QStringList keys;
    for (const auto& match : id.globalMatch(QString::fromUtf8(table.readAll())))
        keys << match.captured(1);
    return keys;
}

TEST_F(ConnectionViewTest, ALanguageSwitchRetranslatesEveryLine)
{
    const QStringList keys = allKeys();
    ASSERT_GT(keys.size(), 50);
    failMirror();
    view();
    // Each section open, so nothing is left out.
    model().setShowManual(true);
    model().setShowPairingAddress(true);
    model().setShowPairingCodeError(true);
    clickHeader("privacy");

    const InterfaceLanguage languages[] = {InterfaceLanguage::korean, InterfaceLanguage::japanese,
                                           InterfaceLanguage::english};
    InterfaceLanguage previous = InterfaceLanguage::english;
    for (InterfaceLanguage language : languages) {
        SCOPED_TRACE(language.rawValue().toStdString());
        QSet<QString> stale;
        for (const QString& key : keys)
            stale << model().text(key);
        stale << model().privacyText() << *model().diagnosticText();
        model().setLanguage(language);
        QSet<QString> current;
        for (const QString& key : keys)
            current << model().text(key);
        current << model().privacyText() << *model().diagnosticText();
        stale.subtract(current); // texts the two languages share are no sign of staleness

        const QSet<QString> shownTexts = textsOf(view());
        for (const QString& line : shownTexts)
            EXPECT_FALSE(stale.contains(line)) << "still in " << previous.rawValue().toStdString()
                                               << ": " << line.toStdString();
        EXPECT_EQ(shownText("status-text"), text("error.mirror"));
        EXPECT_TRUE(shownTexts.contains(model().privacyText()));
        previous = language;
    }
}

TEST_F(ConnectionViewTest, FitsTheMinimumWindowInEveryLanguage)
{
    for (InterfaceLanguage language : InterfaceLanguage::allCases) {
        SCOPED_TRACE(language.rawValue().toStdString());
        restart(language);
        rememberPhone();
        failMirror();
        // The longest tools finding too: Debian's adb and no scrcpy at all.
        ToolsReport& tools = tools_->toolsReport;
        tools.adb.version = ToolVersion{29, 0, 6};
        tools.scrcpy = {};
        model().setShowPairing(true);
        model().setShowManual(true);
        model().setShowPairingAddress(true);
        model().setShowPairingCodeError(true);
        view().resize(445, 430);
        clickHeader("privacy");
        ASSERT_TRUE(testing::waitUntil([&] { return find("tools-note").isVisibleTo(&view()); }));
        QApplication::processEvents();

        QWidget* content = find<QScrollArea>("scroll").widget();
        const int width = find<QScrollArea>("scroll").viewport()->width();
        EXPECT_LE(content->width(), width);
        for (QWidget* widget : content->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(content))
                continue;
            const QString name = widget->objectName().isEmpty()
                                     ? QString::fromLatin1(widget->metaObject()->className())
                                     : widget->objectName();
            SCOPED_TRACE(name.toStdString());
            const QRect box(widget->mapTo(content, QPoint(0, 0)), widget->size());
            EXPECT_LE(box.right(), width) << "runs past the window's edge";
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << "wrapped lines cut off: " << label->text().toStdString();
            } else if (qobject_cast<QAbstractButton*>(widget)) {
                EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << "label cut off";
            }
        }
    }
}

TEST_F(ConnectionViewTest, TextsFollowTheDesktopFontSize)
{
    view();
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(before.pointSizeF() * 2);
    const int statusHeight = find("status-text").fontMetrics().height();
    const int titleHeight = find("title").fontMetrics().height();
    QApplication::setFont(larger);
    QApplication::processEvents();
    EXPECT_GT(find("status-text").fontMetrics().height(), statusHeight * 3 / 2);
    EXPECT_GT(find("title").fontMetrics().height(), titleHeight * 3 / 2);
    EXPECT_GT(find("title").fontMetrics().height(), find("status-text").fontMetrics().height());
    QApplication::setFont(before);
}

} // namespace
} // namespace lumatra

namespace lumatra {
namespace {

// What the tools check found, as the window shows it each time it opens.
TEST_F(ConnectionViewTest, ShowsWhatTheToolsCheckFoundAndWhatItTakesAway)
{
    const std::optional<ToolVersion> missing;
    const struct {
        const char* label;
        std::optional<ToolVersion> adb, scrcpy;
        bool canPair, keyboard;
        const char* status;
    } cases[] = {
        {"current tools", ToolVersion{35, 0, 2}, ToolVersion{2, 4, 0}, true, true,
         "status.first_connection"},
        {"Debian's adb", ToolVersion{29, 0, 6}, ToolVersion{2, 4, 0}, false, true,
         "error.pairing_unsupported"},
        {"scrcpy 2.3", ToolVersion{35, 0, 2}, ToolVersion{2, 3, 1}, true, false,
         "status.first_connection"},
        {"no scrcpy", ToolVersion{35, 0, 2}, missing, true, false, "error.tools"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        model();
        ToolsReport& tools = tools_->toolsReport;
        tools.adb.version = c.adb;
        tools.scrcpy = c.scrcpy ? ToolProbe{ToolProbe::State::running, c.scrcpy} : ToolProbe{};
        model().setUsePhysicalKeyboard(true);
        view(); // shown: the check runs
        ASSERT_TRUE(testing::waitUntil([&] { return model().toolsReport().has_value(); }));
        QApplication::processEvents();

        EXPECT_EQ(shownText("status-text"), text(c.status));
        const QStringList findings = model().toolsReportLines();
        EXPECT_EQ(shown("tools-note"), !tools.problems().isEmpty());
        if (!tools.problems().isEmpty()) {
            EXPECT_EQ(shownText("tools-note"), findings.join(u'\n'));
        }
        EXPECT_EQ(shown("pairing-unavailable"), !c.canPair);
        EXPECT_EQ(shown("pairing-way-qr"), c.canPair);
        EXPECT_EQ(shown("pairing-code"), c.canPair);
        auto& keyboard = find<QCheckBox>("option-physical-keyboard");
        EXPECT_EQ(keyboard.isEnabled(), c.keyboard);
        EXPECT_EQ(keyboard.isChecked(), c.keyboard) << "the saved choice stands for later";
        EXPECT_EQ(shownText("input-note"),
                  text(c.keyboard ? "input.physical_help" : "input.keyboard_unavailable"));
        EXPECT_TRUE(model().usePhysicalKeyboard());
    }
}

} // namespace
} // namespace lumatra

namespace lumatra {
namespace {

// A refused address shows under the field it came from, scrolled into view
// with the focus in it, at the window's design size.
TEST_F(ConnectionViewTest, AnAddressErrorShowsUnderItsFieldInView)
{
    struct Case {
        const char* label;
        std::function<void()> submit;
        const char* field;
        const char* error;
        const char* other;
    };
    const Case cases[] = {
        {"connect by address",
         [this] {
             model().setShowManual(true);
             model().setConnectionAddress(QStringLiteral("phone.local:5555"));
             click("connect");
         },
         "connection-address", "connection-address-error", "pairing-address-error"},
        {"pairing address",
         [this] {
             model().setShowPairingAddress(true);
             model().setCode(QStringLiteral("123456"));
             model().setPairingAddress(QStringLiteral("10.0.0.300:1"));
             click("pairing-submit");
         },
         "pairing-address", "pairing-address-error", "connection-address-error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        view();
        settle();
        c.submit();
        ASSERT_TRUE(testing::waitUntil([&] { return shown(c.error); }));
        EXPECT_EQ(model().status(), MirrorStatus(MirrorError::invalidAddress));
        EXPECT_EQ(shownText(c.error), text("error.address"));
        EXPECT_FALSE(shown(c.other));
        QWidget& field = find(c.field);
        QWidget& error = find(c.error);
        EXPECT_GT(error.mapTo(&view(), QPoint()).y(), field.mapTo(&view(), QPoint()).y())
            << "under its field";
        EXPECT_TRUE(testing::waitUntil([&] { return view().focusWidget() == &field; }))
            << (view().focusWidget() ? view().focusWidget()->objectName().toStdString() : "none");
        // Both in the scroll area's viewport.
        auto& viewport = *find<QScrollArea>("scroll").viewport();
        for (QWidget* widget : {&field, &error}) {
            const QRect inViewport(widget->mapTo(&viewport, QPoint()), widget->size());
            EXPECT_TRUE(viewport.rect().contains(inViewport)) << inViewport.y();
        }
        // Another way chosen: the error goes with the status.
        click("pairing-way-qr");
        EXPECT_FALSE(shown(c.error));
    }
}

TEST_F(ConnectionViewTest, TheFormsKeepTheirOrderGapsAndPadding)
{
    view();
    model().setShowPairingAddress(true);
    settle();
    // The pairing address goes with the attempt: above the button that sends it.
    EXPECT_LT(find("pairing-address").mapTo(&view(), QPoint()).y(),
              find("pairing-submit").mapTo(&view(), QPoint()).y());

    // A stale failure of the code way goes once the QR way is chosen.
    model().operation().fail(MirrorError::pairingFailed);
    ASSERT_EQ(model().status(), MirrorStatus(MirrorError::pairingFailed));
    click("pairing-way-qr");
    EXPECT_EQ(model().status(), MirrorStatus::firstConnection);

    // No code to show (a mirror runs): no blank square in its place.
    restart();
    rememberPhone();
    startMirror(model());
    model().setShowPairing(true);
    view();
    click("pairing-way-qr");
    settle();
    EXPECT_FALSE(shown("pairing-qr"));

    // Every button has room beside its label.
    for (QPushButton* button : view().findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&view()))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        const QFontMetrics metrics = button->fontMetrics();
        EXPECT_GE(button->width(),
                  metrics.horizontalAdvance(button->text()) + 2 * metrics.height());
    }
}

} // namespace
} // namespace lumatra
