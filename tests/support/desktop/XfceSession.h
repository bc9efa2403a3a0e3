#pragma once

#include "PrivateBus.h"
#include "XServer.h"
#include "tools/process/ChildProcess.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lumatra::testing {

// A real Xfce desktop for one test: a private X server, its session bus,
// xfconfd, the xfwm4 window manager and an xfce4-panel along the top whose
// one plugin is the notification area (it hosts StatusNotifierItems, and
// owns org.kde.StatusNotifierWatcher). The panel's settings live in a home
// of the session's own, which an app started with `environment()` shares.
//
// Windows are read and clicked as a user does, through the X server
// (xdotool, a screen grab). Setup steps throw std::runtime_error saying what
// failed; the destructor ends the panel, its plugins and the rest, and waits
// until they have gone. Main thread only.
class XfceSession {
public:
    // Why no such session can run here (one line), or none.
    static std::optional<QString> unavailableReason();

    // Without `panel`, a desktop with no tray at all, as GNOME is by default.
    explicit XfceSession(bool panel = true, QSize screen = {1280, 800});
    ~XfceSession();
    XfceSession(const XfceSession&) = delete;
    XfceSession& operator=(const XfceSession&) = delete;

    // What an app started in the session needs: the X server, the bus, the
    // session's home (its config folder too) and XDG_CURRENT_DESKTOP=XFCE.
    Environment environment() const;
    QString configFolder() const;

    // The screen as it is drawn now; a null image when it cannot be grabbed.
    QImage grab() const;
    // The visible windows of an X class (e.g. "lumatra"), in screen
    // coordinates, those smaller than `minimum` (helper windows) left out.
    QList<QRect> windows(const QString& windowClass, QSize minimum = {20, 20}) const;
    // The notification area in the panel, once it shows something.
    std::optional<QRect> trayArea() const;
    // The menu the panel's notification area has open, if any.
    std::optional<QRect> openMenu() const;

    // Moves the pointer to `at` and clicks `button` (1 left, 3 right).
    void click(QPoint at, int button) const;
    void key(const QString& name) const;

    PrivateBus& bus() { return *bus_; }

    XServer x;

private:
    QSize screen_;
    QTemporaryDir home_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<ChildProcess> wm_;
};

} // namespace lumatra::testing
