#pragma once

#include "PrivateBus.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/Environment.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace lumatra::testing {

// A headless Wayland session for one test: a real compositor with Xwayland,
// a private session bus in its runtime folder, and the desktop it belongs
// to named as a login would name it (XDG_CURRENT_DESKTOP, XDG_SESSION_TYPE).
//
// - mutter: GNOME's compositor, one virtual monitor per output, no tray host.
// - sway: tiling, outputs made with create_output, swaybar as the tray host
//   (it serves org.kde.StatusNotifierWatcher on the bus).
// - kwin: KDE's, equal virtual outputs, with xdg-desktop-portal and its KDE
//   backend on the bus, the GlobalShortcuts portal a Plasma session has.
//
// sway refuses to run as root, and a client must be the compositor's user
// to reach its Xwayland, so as root everything of the session (compositor,
// portal, the clients a test starts through `launch` or `run`) runs as
// "nobody", whose passwd entry the bus needs; otherwise as the caller.
//
// Setup throws std::runtime_error saying what failed. The destructor ends
// the compositor, its Xwayland (sway's is not its child) and the bus.
class WaylandSession {
public:
    enum class Compositor { mutter, sway, kwin };

    // Why this compositor's session cannot run here (one line), or none.
    static std::optional<QString> unavailableReason(Compositor compositor);

    explicit WaylandSession(Compositor compositor,
                            const QList<QSize>& outputs = {{1280, 800}, {1024, 768}});
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    Compositor compositor() const { return compositor_; }
    QString xDisplay() const { return xDisplay_; }
    QString home() const;
    // What a client of the session sees: PATH, HOME, XDG_RUNTIME_DIR,
    // WAYLAND_DISPLAY, DISPLAY (and XAUTHORITY where the compositor uses
    // one), the session bus, the session type and the desktop's name.
    Environment environment() const;

    // `launch` as the session's user, its environment the session's plus
    // the launch's own entries.
    ChildProcess::Launch asUser(ChildProcess::Launch launch) const;
    // Runs a client to its end as the session's user; its merged output,
    // or throws std::runtime_error when it fails or takes over 20 s.
    QString run(const QString& program, const QStringList& arguments,
                const Environment& extra = {}) const;
    // Hands `path` and everything under it to the session's user, so the
    // session's clients can change what the test laid out for them.
    void giveToUser(const QString& path) const;
    // sway only: a command through swaymsg, its output.
    QString swaymsg(const QStringList& arguments) const;
    // The compositor's own output so far, for failure messages.
    QByteArray compositorOutput() const { return *output_; }

    PrivateBus& bus() { return *bus_; }

private:
    void startCompositor(const QList<QSize>& outputs);
    void startPortal();
    void waitForXwayland();
    QString desktopName() const;

    Compositor compositor_;
    QTemporaryDir runtime_;
    std::optional<uid_t> user_;
    gid_t group_ = 0;
    std::unique_ptr<PrivateBus> bus_;
    std::shared_ptr<QByteArray> output_ = std::make_shared<QByteArray>();
    std::unique_ptr<ChildProcess> compositorProcess_;
    QString xDisplay_;
    QString xAuthority_;
    pid_t xwayland_ = 0;
};

} // namespace lumatra::testing
