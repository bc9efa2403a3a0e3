#pragma once

#include "async/Operation.h"
#include "async/Task.h"

#include <chrono>
#include <functional>
#include <optional>

namespace lumatra::testing {

using namespace std::chrono_literals;

// Runs the event loop until `condition` holds or `limit` has passed.
// Returns whether the condition held. Every wait in the tests has a bound.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s);

// Runs `task` as an operation until it ends, or gives up after `limit`
// (the operation is then destroyed and no outcome is returned).
template <typename T>
std::optional<Outcome<T>> runToEnd(Task<T> task, std::chrono::milliseconds limit = 10s)
{
    std::optional<Outcome<T>> outcome;
    auto op = Operation<T>::start(std::move(task), [&](const Outcome<T>& o) { outcome.emplace(o); });
    waitUntil([&] { return outcome.has_value(); }, limit);
    return outcome;
}

// The exception an outcome failed with, rethrown and caught as E; none when
// it succeeded or failed otherwise.
template <typename E, typename T>
std::optional<E> failureOf(const Outcome<T>& outcome)
{
    if (outcome.succeeded())
        return std::nullopt;
    try {
        std::rethrow_exception(outcome.error());
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace lumatra::testing
