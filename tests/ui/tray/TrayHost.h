#pragma once

#include <QDBusConnection>

#include <optional>

namespace lumatra::testing {

// A connection of the tray host to the tray tests' session bus; none where
// no X server or bus can run here (the tests then skip).
std::optional<QDBusConnection> trayHostConnection();

} // namespace lumatra::testing
