#pragma once

#include "controller/MirrorModel.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lumatra {

class ConnectionEvents;
class DesktopNotifications;
class GlobalShortcut;
class MirrorMenu;
class TrayHostWatcher;
class TrayMissingBar;

// The application: owns the controller, the desktop integration (system
// events, the global shortcut), the tray menu and the one connection window.
// It starts them in order, honours the launch flags, keeps the window on the
// preferred external display and shuts everything down in order, once.
//
// Every way of asking for a mirror (menu, shortcut, window, launch flag)
// goes through `requestMirror`, whose callback shows the connection window
// when the controller cannot act without the user. Callbacks kept by other
// objects hold the delegate weakly. The application ends by the menu's quit,
// SIGTERM (through the event loop's quit) or the end of the session.
//
// Without a tray (none at start, or the host gone for `trayGrace` without
// coming back) the window is the only way in: it opens, says so, offers Quit,
// and closing it quits. Once a tray host is there again, closing only hides
// it. Main thread only; needs a QApplication.
class MirrorAppDelegate : public QObject {
    Q_OBJECT

public:
    struct Setup {
        MirrorModel::Setup model;
        // Default: the process's arguments, without the program.
        std::optional<QStringList> arguments;
        // Default: whether the desktop shows tray icons now.
        std::optional<bool> systemTrayAvailable;
        // Where tray hosts come and go. Default: the session bus.
        std::optional<QDBusConnection> trayBus;
        // How long a tray host may be gone before the window takes its place.
        std::chrono::milliseconds trayGrace = std::chrono::seconds(5);
        // Ends the application. Default: the event loop's quit.
        std::function<void()> quit;
    };

    // The defaults, with what the environment may change for support and tests.
    static Setup defaultSetup();

    MirrorAppDelegate();
    explicit MirrorAppDelegate(Setup setup);
    ~MirrorAppDelegate() override;

    MirrorModel& model() { return *model_; }
    MirrorMenu& menu() { return *menu_; }
    // Absent until first shown, then the same window for good.
    QWidget* connectionWindow() const { return connectionWindow_.get(); }
    // No tray shows the app's item: the window stands in for it.
    bool trayMissing() const { return trayMissing_; }
    // Whether the session bus has a tray host; none until the bus answered.
    std::optional<bool> trayHostPresent() const;

    // Start-up: events, shortcut, displays, then the launch flags; with none,
    // the window on a first run, or wherever no tray can show the menu.
    void applicationDidFinishLaunching();
    // Re-reads the displays; while the external display is preferred, hides
    // a window whose screen is no longer an external one.
    void applicationDidChangeScreenParameters();
    // Stops the shortcut and the events, then shuts the controller down.
    // Only the first call acts.
    void applicationWillTerminate();
    // A later launch handed its arguments over: the same flags as at
    // start-up; with neither a window nor a mirror asked for, the window.
    void applicationDidReceiveArguments(const QStringList& arguments);

    // Shows and activates the connection window.
    void showConnection();
    // Asks the controller for a mirror; it calls back to show the window
    // when no phone is known yet.
    void requestMirror();
    // Shows the window (activating the application when `activate`) and
    // returns it: on the preferred external display, or where the pointer
    // is when that display is missing (the status then says so).
    QWidget* showConnection(bool activate);

private:
    // Acts on the launch flags; whether one of them showed the window or
    // asked for a mirror.
    bool applyLaunchFlags(const QStringList& arguments);
    std::function<void()> showConnectionCallback();
    QWidget& createConnectionWindow();
    void trayHostChanged(bool present);
    void setTrayMissing(bool missing);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<MirrorModel> model_;
    std::unique_ptr<ConnectionEvents> connectionEvents_;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::unique_ptr<GlobalShortcut> shortcut_;
    std::unique_ptr<MirrorMenu> menu_;
    std::unique_ptr<QWidget> connectionWindow_;
    TrayMissingBar* trayMissingBar_ = nullptr;
    QStringList arguments_;
    // None: asked of the desktop when needed, after the tray icon is shown.
    std::optional<bool> systemTrayAvailable_;
    std::optional<QDBusConnection> trayBus_;
    std::unique_ptr<TrayHostWatcher> trayHost_;
    QTimer trayGrace_;
    std::function<void()> quit_;
    bool trayMissing_ = false;
    bool terminated_ = false;
};

} // namespace lumatra
