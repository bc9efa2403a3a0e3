#pragma once

#include <QString>

namespace lumatra {

// The desktops whose own settings Lumatra can name to the user.
enum class DesktopEnvironment { gnome, kde, other };

// Which desktop the session is, from XDG_CURRENT_DESKTOP: a colon-separated
// list, most specific first ("ubuntu:GNOME", "KDE"), matched without case.
DesktopEnvironment desktopEnvironment(const QString& currentDesktop);

} // namespace lumatra
