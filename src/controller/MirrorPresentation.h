#pragma once

#include "MirrorStatus.h"

#include <QString>

namespace lumatra {

class MirrorModel;

// What the tray menu and the connection window show of the controller's
// state: the one main action, the status dot and line, the tray icon, and
// which items are live. A plain value worked out by a pure rule, so both
// views show the same thing, and what a click on the main action does is
// the action it shows. `of(State)` touches nothing else; `State::of` reads
// the controller's getters, on the controller's (main) thread.
struct MirrorPresentation {
    // The controller state the rule reads, as plain values.
    struct State {
        bool mirroring = false;
        bool busy = false;
        bool wantsMirror = false;
        bool hasDeviceName = false;
        MirrorStatus status = MirrorStatus::ready;
        bool preferExternalDisplay = false;
        bool secondaryDisplayAvailable = false;
        // No tools check found tools that stop a mirror.
        bool toolsUsable = true;

        // The state `model` holds now.
        static State of(const MirrorModel& model);
    };

    // Open the remembered phone's mirror, close the running one, or cancel
    // what is under way (a flow, or a recovery waiting to reopen).
    enum class Action { open, close, cancel };
    enum class Tone { accent, mirroring, error };
    enum class Icon { idle, mirroring };

    Action action = Action::open;
    QString actionKey;
    // Shown once there is something to open or to stop.
    bool actionShown = false;
    // Opening needs the preferred external display and usable tools; stopping
    // is always possible.
    bool actionEnabled = true;
    // Opening is refused for the tools: the status line says why, and the
    // window's button is greyed out too.
    bool openBlockedByTools = false;
    Tone tone = Tone::accent;
    Icon icon = Icon::idle;
    QString statusKey;
    bool progressShown = false;
    bool keyboardSettingsShown = false;
    // The help line on the missing external display. The connection window
    // stays in reach: it is where the choice is changed.
    bool displayHelpShown = false;
    // Pairing and connecting by address wait while a mirror runs or a flow works.
    bool connectionSectionEnabled = true;

    static MirrorPresentation of(const State& state);
    static MirrorPresentation of(const MirrorModel& model) { return of(State::of(model)); }
};

} // namespace lumatra
