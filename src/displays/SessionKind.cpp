#include "SessionKind.h"

namespace lumatra {

SessionKind sessionKind(const QString& sessionType, const QString& waylandDisplay,
                        const QString& x11Display)
{
    if (sessionType == u"wayland")
        return SessionKind::wayland;
    if (sessionType == u"x11")
        return x11Display.isEmpty() ? SessionKind::none : SessionKind::x11;
    // No session type (started from a terminal or a bare X session).
    if (!waylandDisplay.isEmpty())
        return SessionKind::wayland;
    if (!x11Display.isEmpty())
        return SessionKind::x11;
    return SessionKind::none;
}

} // namespace lumatra
