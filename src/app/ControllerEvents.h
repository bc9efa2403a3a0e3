#pragma once

namespace lumatra {

class ConnectionEvents;
class MirrorModel;

// Starts `events` (nothing happens when it runs already) with the
// controller's reactions (willSleep, didWake, networkChanged) and keeps its
// inhibitor following `wantsMirror`. The controller is held weakly: once it
// is gone, nothing reaches it.
void startControllerEvents(ConnectionEvents& events, MirrorModel& model);

} // namespace lumatra
