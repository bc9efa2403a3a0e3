#pragma once

#include "tools/process/Environment.h"

#include <QString>

namespace lumatra {

// How the mirror's SDL window reaches the desktop of this session.
//
// In a Wayland session with Xwayland, scrcpy is sent through X11: a floating
// compositor (mutter, KWin) honours an X11 window's position there, and
// _NET_WM_STATE_ABOVE keeps it on top, where a native Wayland window may ask
// for neither (scrcpy 4 on SDL3 would otherwise pick Wayland itself).
// Without Xwayland it runs natively, and asking for a position is pointless.
// An SDL_VIDEODRIVER the user set is kept.
struct MirrorWindowSystem {
    // SDL_VIDEODRIVER to set, or empty to leave SDL its own choice.
    QString videoDriver;
    // Whether the window's position may be asked for.
    bool placeable = true;

    static MirrorWindowSystem of(const Environment& environment);

    friend bool operator==(const MirrorWindowSystem&, const MirrorWindowSystem&) = default;
};

} // namespace lumatra
