#pragma once

#include <QtGlobal>

#include <optional>

namespace lumatra {

// A loopback TCP port the system has just given to nobody, or none when no
// socket could be bound. It is only reserved while that socket is open, so
// whoever asks should start listening on it right away.
std::optional<quint16> freeLoopbackPort();

} // namespace lumatra
