#pragma once

namespace lumatra {

class DesktopNotifications;
class MirrorModel;

// Shows the controller's notices on the desktop while its
// `showNotifications` is on; a withdrawn one is taken back either way. The
// connection goes with either object.
void relayControllerNotices(MirrorModel& model, DesktopNotifications& notifications);

} // namespace lumatra
