#pragma once

#include <exception>

namespace lumatra {

// Thrown into a flow whose operation was cancelled. A cancelled flow ends
// silently: callers let it pass and never show it to the user.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace lumatra
