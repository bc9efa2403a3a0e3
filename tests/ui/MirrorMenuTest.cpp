#include "ViewFixture.h"
#include "support/base/QtPrinting.h"
#include "ui/MirrorMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

// What one menu item shows.
struct Shown {
    bool visible;
    bool enabled;
    QString text;

    friend bool operator==(const Shown&, const Shown&) = default;
    friend void PrintTo(const Shown& s, std::ostream* out)
    {
        *out << (s.visible ? "visible" : "hidden") << (s.enabled ? " enabled " : " disabled ")
             << '"' << s.text.toStdString() << '"';
    }
};

class MirrorMenuTest : public testing::ViewFixture {
protected:
    MirrorMenu& menu(MirrorModel& m, std::optional<QString> openSource = std::nullopt)
    {
        menu_ = std::make_unique<MirrorMenu>(
            m,
            MirrorMenu::Callbacks{[this] { calls_ << "showConnection"; },
                                  [this] { calls_ << "requestMirror"; },
                                  [this] { calls_ << "quit"; }},
            std::move(openSource),
            AutostartEntry(autostartPath(), QStringLiteral("/usr/bin/lumatra")));
        return *menu_;
    }

    QAction* action(const char* name) const
    {
        auto* found = menu_->menu().findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    Shown shown(const char* name) const
    {
        const QAction* a = action(name);
        // Qt reports a hidden action as disabled.
        return {a->isVisible(), a->isEnabled(), a->text()};
    }

    // The names of the visible entries, top to bottom, separators as "-".
    QStringList visibleOrder() const
    {
        QStringList names;
        for (QAction* a : menu_->menu().actions()) {
            if (a->isVisible())
                names << (a->isSeparator() ? QStringLiteral("-")
                          : a->menu()      ? a->menu()->objectName()
                                           : a->objectName());
        }
        return names;
    }

    QString autostartPath() const
    {
        return autostartFolder_.filePath(QStringLiteral("lumatra.desktop"));
    }

    QStringList calls_;
    QTemporaryDir autostartFolder_;
    std::unique_ptr<MirrorMenu> menu_;
};

TEST_F(MirrorMenuTest, ItemsInEachState)
{
    struct Row {
        const char* state;
        std::function<void()> before;       // settings, before the controller exists
        std::function<void(MirrorModel&)> during;
        Shown device, status, recoveryHelp, primary, keyboard, connectionWindow;
    };
    const Shown none{false, false, {}};
    const Shown hiddenHelp{false, false,
                           "Waiting for the external display. Turn off Use External Display to "
                           "mirror on this screen."};
    const Shown shownHelp{true, false, hiddenHelp.text};
    const Shown keyboardHidden{false, false, "Open Keyboard Settings on Phone"};
    const Shown window{true, true, "Connection Window…"};
    const auto phone = [this] { rememberPhone(); };
    const auto phoneOnMissingDisplay = [this] {
        rememberPhone();
        storeSetting(QStringLiteral("preferExternalDisplay"), QStringLiteral("true"));
    };
    const auto nothing = [](MirrorModel&) {};
    const auto busy = [this](MirrorModel& m) { startBusyFlow(m); };
    const auto mirroring = [this](MirrorModel& m) { startMirror(m); };
    const auto displayLostWhileMirroring = [this](MirrorModel& m) {
        displays_.displays = {{1, true, true, {0, 0, 1920, 1080}}, {2, false, false, {1920, 0, 1920, 1080}}};
        m.displayChanged();
        startMirror(m);
        displays_.displays.pop_back();
        m.displayChanged();
    };
    const Row rows[] = {
        {"first start, idle", [] {}, nothing, none,
         {true, false, "Pair your phone to get started."}, hiddenHelp, {false, false, "Open Mirror"},
         keyboardHidden, window},
        {"remembered phone, idle", phone, nothing, {true, false, "Pixel 8"},
         {true, false, "Ready to mirror"}, hiddenHelp, {true, true, "Open Mirror"}, keyboardHidden,
         window},
        {"first start, busy", [] {}, busy, none,
         {true, false, "Looking for your phone…"}, hiddenHelp, {true, true, "Cancel"},
         keyboardHidden, window},
        {"mirroring", phone, mirroring, {true, false, "Pixel 8"}, {true, false, "Mirroring"},
         hiddenHelp, {true, true, "Close Mirror"}, {true, true, "Open Keyboard Settings on Phone"},
         window},
        {"display missing, idle", phoneOnMissingDisplay, nothing, {true, false, "Pixel 8"},
         {true, false, "Ready to mirror"}, shownHelp, {true, false, "Open Mirror"}, keyboardHidden,
         window},
        {"display missing, busy", phoneOnMissingDisplay, busy, {true, false, "Pixel 8"},
         {true, false, "Looking for your phone…"}, shownHelp, {true, true, "Cancel"},
         keyboardHidden, window},
        {"display lost, mirror still wanted", phoneOnMissingDisplay, displayLostWhileMirroring,
         {true, false, "Pixel 8"},
         {true, false, "No external display is connected. Connect one, or turn off Use External Display."},
         shownHelp, {true, true, "Cancel"}, keyboardHidden, window},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        clearSettings();
        displays_ = {};
        row.before();
        MirrorModel model(viewSetup());
        menu(model);
        row.during(model);
        EXPECT_EQ(shown("device"), row.device);
        EXPECT_EQ(shown("status"), row.status);
        EXPECT_EQ(shown("recoveryHelp"), row.recoveryHelp);
        EXPECT_EQ(shown("primaryAction"), row.primary);
        EXPECT_EQ(shown("keyboardSettings"), row.keyboard);
        EXPECT_EQ(shown("connectionWindow"), row.connectionWindow);
        // The items that never hide.
        EXPECT_EQ(shown("externalDisplay"), (Shown{true, true, "Use External Display"}));
        EXPECT_EQ(action("externalDisplay")->isChecked(), model.preferExternalDisplay());
        EXPECT_EQ(shown("quit"), (Shown{true, true, "Quit Lumatra"}));
        menu_.reset();
        model.shutdown();
    }
}

TEST_F(MirrorMenuTest, OrderOfTheVisibleItems)
{
    MirrorModel first(viewSetup());
    menu(first);
    EXPECT_EQ(visibleOrder(), (QStringList{"status", "-", "connectionWindow", "externalDisplay",
                                           "startAtLogin", "languageMenu", "-", "quit"}));
    menu_.reset();

    rememberPhone();
    MirrorModel remembered(viewSetup());
    QTemporaryFile notices;
    ASSERT_TRUE(notices.open());
    menu(remembered, notices.fileName());
    startMirror(remembered);
    EXPECT_EQ(visibleOrder(),
              (QStringList{"device", "status", "-", "primaryAction", "keyboardSettings",
                           "connectionWindow", "externalDisplay", "startAtLogin", "languageMenu",
                           "-", "openSource", "quit"}));
    menu_.reset();
    remembered.shutdown();
}

TEST_F(MirrorMenuTest, ActionsReachTheCallbacksAndTheController)
{
    rememberPhone();
    storeSetting(QStringLiteral("preferExternalDisplay"), QStringLiteral("true"));
    auto& m = viewModel();
    menu(m);
    const QList<QAction*> before = menu_->menu().actions();

    // The preferred display is missing: switching the preference off enables
    // opening and the window again, and the choice is saved.
    ASSERT_FALSE(action("primaryAction")->isEnabled());
    action("externalDisplay")->trigger();
    EXPECT_FALSE(m.preferExternalDisplay());
    EXPECT_FALSE(action("externalDisplay")->isChecked());
    EXPECT_EQ(storedValue(QStringLiteral("preferExternalDisplay")).toString(), "false");
    EXPECT_TRUE(action("primaryAction")->isEnabled());
    EXPECT_TRUE(action("connectionWindow")->isEnabled());

    action("primaryAction")->trigger();
    action("connectionWindow")->trigger();
    action("quit")->trigger();
    EXPECT_EQ(calls_, (QStringList{"requestMirror", "showConnection", "quit"}));
    // Updated in place, never rebuilt.
    EXPECT_EQ(menu_->menu().actions(), before);
}

TEST_F(MirrorMenuTest, ThePrimaryActionOpensThroughTheRequestAndStopsDirectly)
{
    struct Row {
        const char* label;
        std::function<void(MirrorModel&)> reach;
        QStringList calls;
    };
    const Row rows[] = {
        {"open asks through the callback", [](MirrorModel&) {}, {"requestMirror"}},
        {"close ends the mirror", [this](MirrorModel& m) { startMirror(m); }, {}},
        {"cancel ends the attempt", [this](MirrorModel& m) { startBusyFlow(m); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        clearSettings();
        calls_.clear();
        rememberPhone();
        MirrorModel model(viewSetup());
        menu(model);
        row.reach(model);
        action("primaryAction")->trigger();
        EXPECT_EQ(calls_, row.calls);
        EXPECT_FALSE(model.mirroring() || model.busy() || model.wantsMirror());
        EXPECT_EQ(model.status(), MirrorStatus(MirrorStatus::ready));
        menu_.reset();
        model.shutdown();
    }
}

TEST_F(MirrorMenuTest, StartAtLoginIsTheAutostartEntry)
{
    MirrorModel m(viewSetup());
    menu(m);
    QAction* startAtLogin = action("startAtLogin");
    EXPECT_EQ(startAtLogin->text(), QStringLiteral("Start at Login"));
    EXPECT_FALSE(startAtLogin->isChecked());

    startAtLogin->trigger();
    EXPECT_TRUE(startAtLogin->isChecked());
    EXPECT_TRUE(AutostartEntry(autostartPath(), {}).enabled());

    // The desktop's session settings switched it off meanwhile: the menu
    // shows that when it next opens.
    QFile entry(autostartPath());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    emit menu_->menu().aboutToShow();
    EXPECT_FALSE(startAtLogin->isChecked());

    startAtLogin->trigger(); // on again: the entry is written afresh
    EXPECT_TRUE(AutostartEntry(autostartPath(), {}).enabled());
    startAtLogin->trigger();
    EXPECT_FALSE(startAtLogin->isChecked());
    EXPECT_FALSE(QFile::exists(autostartPath()));
    menu_.reset();
    m.shutdown();
}

TEST_F(MirrorMenuTest, LanguageGlobeIsTheDesktopsOwnNamedBeforeTheFirstOpening)
{
    // A desktop theme that has the globe.
    QTemporaryDir themes;
    const QString theme = themes.filePath(QStringLiteral("desk"));
    QDir().mkpath(theme + QStringLiteral("/apps"));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=desk\nDirectories=apps\n\n[apps]\nSize=16\n");
    index.close();
    QPixmap globe(16, 16);
    globe.fill(Qt::blue);
    ASSERT_TRUE(globe.save(theme + QStringLiteral("/apps/preferences-desktop-locale.png")));
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("desk"));

    MirrorModel m(viewSetup());
    menu(m);
    auto* languages = menu_->menu().findChild<QMenu*>(QStringLiteral("languageMenu"));
    // Named before the host first sizes the menu, so its entry never grows
    // as the menu opens; drawn here from the theme.
    EXPECT_EQ(languages->icon().name(), QStringLiteral("preferences-desktop-locale"));
    EXPECT_EQ(languages->icon().pixmap(16).toImage().pixel(8, 8), QColor(Qt::blue).rgb());
    emit menu_->menu().aboutToShow();
    EXPECT_EQ(languages->icon().name(), QStringLiteral("preferences-desktop-locale"));
    m.shutdown();
    QIcon::setThemeName(name);
    QIcon::setThemeSearchPaths(paths);
}

TEST_F(MirrorMenuTest, LanguageSwitchRetranslatesEveryLine)
{
    rememberPhone();
    auto& m = viewModel();
    QTemporaryFile notices;
    ASSERT_TRUE(notices.open());
    menu(m, notices.fileName());
    startMirror(m);
    const auto checked = [this] {
        QStringList names;
        for (const char* name : {"language-ko", "language-ja", "language-en"}) {
            if (action(name)->isChecked())
                names << QLatin1String(name);
        }
        return names;
    };
    EXPECT_EQ(checked(), QStringList{"language-en"});
    // One choice: the three are an exclusive group (radio items on the host).
    ASSERT_NE(action("language-ko")->actionGroup(), nullptr);
    EXPECT_TRUE(action("language-ko")->actionGroup()->isExclusive());
    EXPECT_EQ(action("language-ko")->actionGroup()->actions().size(), 3);

    action("language-ko")->trigger();
    EXPECT_EQ(m.language(), InterfaceLanguage::korean);
    EXPECT_EQ(storedValue(QStringLiteral("interfaceLanguage")).toString(), "ko");
    EXPECT_EQ(checked(), QStringList{"language-ko"});
    const std::pair<const char*, const char*> korean[] = {
        {"status", "미러링 중"},
        {"primaryAction", "미러링 닫기"},
        {"keyboardSettings", "휴대폰 키보드 설정 열기"},
        {"connectionWindow", "연결 창…"},
        {"externalDisplay", "외부 디스플레이 사용"},
        {"startAtLogin", "로그인할 때 시작"},
        {"openSource", "오픈 소스 고지"},
        {"quit", "Lumatra 종료"},
    };
    for (const auto& [name, text] : korean)
        EXPECT_EQ(action(name)->text(), QString::fromUtf8(text)) << name;
    auto* languages = menu_->menu().findChild<QMenu*>(QStringLiteral("languageMenu"));
    EXPECT_EQ(languages->title(), QStringLiteral("언어"));
    // The languages keep their own names; the phone's name is never translated.
    EXPECT_EQ(action("language-ja")->text(), QStringLiteral("日本語"));
    EXPECT_EQ(action("device")->text(), "Pixel 8");

    // Choosing the current language again keeps its check.
    action("language-ko")->trigger();
    EXPECT_EQ(checked(), QStringList{"language-ko"});
    m.shutdown();
}

TEST_F(MirrorMenuTest, TrayIconShowsTheMirrorAndOpensTheWindowOnClick)
{
    rememberPhone();
    auto& m = viewModel();
    menu(m);
    QSystemTrayIcon& tray = menu_->trayIcon();
    EXPECT_EQ(tray.contextMenu(), &menu_->menu());
    EXPECT_EQ(tray.toolTip(), "Lumatra — Pixel 8\nReady to mirror");
    const qint64 idleIcon = tray.icon().cacheKey();
    EXPECT_FALSE(tray.icon().pixmap(22).isNull()) << "the bundled icon draws";

    startMirror(m);
    EXPECT_EQ(tray.toolTip(), "Lumatra — Pixel 8\nMirroring");
    const qint64 mirroringIcon = tray.icon().cacheKey();
    EXPECT_NE(mirroringIcon, idleIcon);
    m.setForwardAudio(true);
    EXPECT_EQ(tray.icon().cacheKey(), mirroringIcon) << "an unchanged icon is not sent again";
    m.closeMirror();
    EXPECT_EQ(tray.icon().cacheKey(), idleIcon);

    emit tray.activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(calls_.isEmpty());
    emit tray.activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(calls_, QStringList{"showConnection"});
}

TEST_F(MirrorMenuTest, APhoneNameIsShownAsItIs)
{
    rememberPhone(QStringLiteral("Tom & Jerry's phone"));
    menu(viewModel());
    // Qt would take a lone "&" for a mnemonic marker.
    EXPECT_EQ(action("device")->text(), "Tom && Jerry's phone");
    EXPECT_EQ(menu_->trayIcon().toolTip(), "Lumatra — Tom & Jerry's phone\nReady to mirror");
}

} // namespace
} // namespace lumatra
