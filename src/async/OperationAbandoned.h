#pragma once

#include <exception>

namespace lumatra {

// Given to the flows waiting on an operation that was dropped or cancelled by
// its owner before it ended. Those flows were not cancelled themselves, so
// this is a failure like any other, never a silent Cancelled.
class OperationAbandoned : public std::exception {
public:
    const char* what() const noexcept override { return "operation abandoned"; }
};

} // namespace lumatra
