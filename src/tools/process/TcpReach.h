#pragma once

#include "async/Clock.h"
#include "async/Task.h"

#include <QString>

#include <chrono>

namespace lumatra {

// Whether something at `address` ("IPv4:port" or "[IPv6]:port", as the
// address rule gives it) accepts a TCP connection within `timeout`: a
// refused connection, no route, or no answer at all (SYNs dropped) is false.
// The connection is closed at once; nothing is sent. Never fails but for
// Cancelled. Main thread only.
Task<bool> acceptsTcp(QString address, std::chrono::milliseconds timeout, Clock& clock);

} // namespace lumatra
