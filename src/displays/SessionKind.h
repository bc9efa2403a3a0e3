#pragma once

#include <QString>

namespace lumatra {

enum class SessionKind { x11, wayland, none };

// Which window system the session runs, from XDG_SESSION_TYPE,
// WAYLAND_DISPLAY and DISPLAY. The session type wins: an X11 client in a
// Wayland session (Xwayland) only sees keys while its own windows have the
// focus, so Wayland means the shortcut portal, and the compositor is the one
// that decides where windows go.
SessionKind sessionKind(const QString& sessionType, const QString& waylandDisplay,
                        const QString& x11Display);

} // namespace lumatra
