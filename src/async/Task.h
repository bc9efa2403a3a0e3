#pragma once

#include "Cancelled.h"
#include "Outcome.h"

#include <coroutine>
#include <optional>
#include <stop_token>
#include <utility>

namespace lumatra {

template <typename T = void>
class Task;

namespace detail {

// What every coroutine of this runtime carries: the stop token of the
// operation it runs in (inherited by every task it awaits) and the flow to
// continue when it ends.
struct PromiseBase {
    std::stop_token stopToken;
    std::coroutine_handle<> continuation;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept
        {
            auto next = self.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
};

template <typename T>
struct TaskPromise : PromiseBase {
    std::optional<Outcome<T>> outcome;

    Task<T> get_return_object() noexcept;
    void unhandled_exception() noexcept
    {
        outcome.emplace(Outcome<T>::failure(std::current_exception()));
    }
    template <typename V>
    void return_value(V&& value)
    {
        outcome.emplace(std::in_place, std::forward<V>(value));
    }
};

template <>
struct TaskPromise<void> : PromiseBase {
    std::optional<Outcome<void>> outcome;

    Task<void> get_return_object() noexcept;
    void unhandled_exception() noexcept
    {
        outcome.emplace(Outcome<void>::failure(std::current_exception()));
    }
    void return_void() { outcome.emplace(Outcome<void>::success()); }
};

} // namespace detail

// A lazy coroutine bound to the main thread. Nothing runs until it is awaited
// (or started as an Operation); the awaiting flow's stop token passes into it.
// Destroying an unfinished Task destroys its frame: it never resumes.
//
// g++ 12 pitfalls: it rejects a braced list inside a co_await operand (name
// the list first), and it destroys the temporaries of a co_await inside an
// if/while condition twice (name the result first; scripts/check-coawait,
// run with the unit tests, finds any).
//
// Awaiting a Task hands over to it, and back at its end, by symmetric
// transfer. Optimised (-O2) g++ 12 makes each handover a tail call, so a chain
// of awaits that complete without suspending (nested tasks, or a loop of
// them) may go any depth. Unoptimised and under the sanitizers it does not:
// every handover stays on the stack until the flow really suspends. Measured
// on an 8 MB stack: -O0 holds some 50 000 such awaits, ASan with UBSan some
// 3 000 nested (7 000 in a loop). So a flow must really wait (a sleep, a
// command) at least every thousand or so awaits that complete at once; the
// flows here do after a few.
// It also destroys a capturing lambda's copies twice when the lambda is turned
// into a std::function inside a co_await operand: name the function first.
template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool await_ready() const noexcept { return false; }

    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept
    {
        handle_.promise().stopToken = awaiting.promise().stopToken;
        handle_.promise().continuation = awaiting;
        return handle_;
    }

    T await_resume() { return std::move(*handle_.promise().outcome).get(); }

private:
    template <typename>
    friend struct detail::TaskPromise;
    template <typename>
    friend class Operation;

    explicit Task(Handle handle) : handle_(handle) {}
    void reset()
    {
        if (handle_)
            std::exchange(handle_, {}).destroy();
    }

    Handle handle_;
};

namespace detail {

template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// Reads the flow's stop token without suspending.
struct CancellationCheck {
    std::stop_token token;
    bool await_ready() const noexcept { return false; }
    template <typename P>
    bool await_suspend(std::coroutine_handle<P> self) noexcept
    {
        token = self.promise().stopToken;
        return false;
    }
    void await_resume() const
    {
        if (token.stop_requested())
            throw Cancelled();
    }
};

} // namespace detail

// `co_await throwIfCancelled()` throws Cancelled when the running flow's
// operation was asked to stop.
inline detail::CancellationCheck throwIfCancelled() { return {}; }

} // namespace lumatra
