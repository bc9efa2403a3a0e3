#include "MirrorWindowSystem.h"

#include "displays/SessionKind.h"

namespace lumatra {

MirrorWindowSystem MirrorWindowSystem::of(const Environment& environment)
{
    const QString chosen = environment.value(QStringLiteral("SDL_VIDEODRIVER"));
    if (!chosen.isEmpty())
        return {{}, chosen != QLatin1String("wayland")};
    const QString x11Display = environment.value(QStringLiteral("DISPLAY"));
    if (sessionKind(environment.value(QStringLiteral("XDG_SESSION_TYPE")),
                    environment.value(QStringLiteral("WAYLAND_DISPLAY")),
                    x11Display) != SessionKind::wayland)
        return {};
    if (x11Display.isEmpty())
        return {QStringLiteral("wayland"), false};
    return {QStringLiteral("x11"), true};
}

} // namespace lumatra
