#pragma once

#include "async/Clock.h"
#include "async/Task.h"

#include <chrono>
#include <functional>
#include <optional>

namespace lumatra {

template <typename T>
using Match = std::function<Task<std::optional<T>>()>;

// Calls `match` at once and then every 0.75 s (plus its own time) until it
// yields something; none once `seconds` have passed. Failures of `match`
// pass through; a cancellation wins over a found value.
template <typename T>
Task<std::optional<T>> waitForMatch(Clock& clock, int seconds, Match<T> match)
{
    const auto deadline = clock.now() + std::chrono::seconds(seconds);
    co_await throwIfCancelled();
    for (;;) {
        auto found = co_await match();
        co_await throwIfCancelled();
        if (found)
            co_return found;
        co_await clock.sleep(std::chrono::milliseconds(750));
        if (clock.now() >= deadline)
            co_return std::nullopt;
        co_await throwIfCancelled();
    }
}

} // namespace lumatra
