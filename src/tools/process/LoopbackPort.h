#pragma once

#include <QtGlobal>

#include <optional>

namespace lumatra {

// A loopback TCP port the system has just given to nobody, or none when no
// socket could be bound. It is only reserved while that socket is open, so
// whoever asks should start listening on it right away.
std::optional<quint16> freeLoopbackPort();

// Whether something listens on the loopback `port`: a connection is accepted
// (and closed at once) within 100 ms.
bool loopbackPortAccepts(quint16 port);

} // namespace lumatra
