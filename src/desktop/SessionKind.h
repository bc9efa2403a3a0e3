#pragma once

#include <QString>

namespace lumatra {

enum class SessionKind { x11, wayland, none };

// Which desktop the app runs in, from XDG_SESSION_TYPE, WAYLAND_DISPLAY and
// DISPLAY. The session type wins: an X11 client in a Wayland session
// (XWayland) would only see keys while its own windows have the focus, so
// Wayland means the portal.
SessionKind sessionKind(const QString& sessionType, const QString& waylandDisplay,
                        const QString& x11Display);

} // namespace lumatra
