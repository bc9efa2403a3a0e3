#pragma once

#include "Cancelled.h"
#include "MainThread.h"
#include "Outcome.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace lumatra {

namespace detail {

template <typename T>
struct SuspensionState {
    std::coroutine_handle<> waiting; // set while suspended; cleared on resume or when the frame goes
    std::optional<Outcome<T>> outcome;
};

} // namespace detail

// Ends one suspension. The first call decides the outcome; later calls, and
// calls after the suspended flow is gone, do nothing. The flow resumes from
// the main thread's event loop, never inside the caller, so settling is safe
// from any callback: right after the callback of a watched descriptor that
// settled it, otherwise on the loop's next turn (MainThread::afterCallback).
// Main thread only.
template <typename T>
class Settle {
public:
    using Value = typename Outcome<T>::Value;

    explicit Settle(std::weak_ptr<detail::SuspensionState<T>> state) : state_(std::move(state)) {}

    void operator()(Outcome<T> outcome) const
    {
        auto state = state_.lock();
        if (!state || state->outcome)
            return;
        state->outcome.emplace(std::move(outcome));
        if (state->waiting) {
            MainThread::afterCallback([weak = state_] {
                if (auto state = weak.lock(); state && state->waiting)
                    std::exchange(state->waiting, {}).resume();
            });
        }
    }
    void succeed(Value value = {}) const { (*this)(Outcome<T>::success(std::move(value))); }
    void fail(std::exception_ptr error) const { (*this)(Outcome<T>::failure(std::move(error))); }

    bool pending() const
    {
        auto state = state_.lock();
        return state && !state->outcome;
    }

private:
    std::weak_ptr<detail::SuspensionState<T>> state_;
};

// Awaitable that suspends the flow until a callback settles it.
//
// At suspension `arm(settle)` is called; it starts the awaited work and returns
// a guard that lives exactly as long as the suspension (a timer, a watch, a
// child process...). Destroying the guard must stop the work from calling back.
//
// Cancellation: if the guard offers `cancel()`, a stop request calls it and the
// work itself decides how to end (a command terminates its child and settles
// with Cancelled once it is gone). Otherwise a stop request settles at once
// with Cancelled. A flow already cancelled never arms.
template <typename T, typename Arm>
class [[nodiscard]] SuspensionAwaiter {
public:
    using Guard = std::invoke_result_t<Arm&, Settle<T>>;

    explicit SuspensionAwaiter(Arm arm) : arm_(std::move(arm)) {}
    // Never moved: it lives where it is awaited, and callbacks point at it.
    SuspensionAwaiter(SuspensionAwaiter&&) = delete;
    // The members then go in reverse order: the stop callback before the guard
    // it cancels. Resetting onStop_ here too made g++ 14 warn, wrongly: it
    // cannot tell that the optional's own destructor then finds it empty.
    ~SuspensionAwaiter() { state_->waiting = {}; }

    bool await_ready() const noexcept { return false; }

    template <typename P>
    bool await_suspend(std::coroutine_handle<P> self)
    {
        const std::stop_token& token = self.promise().stopToken;
        if (token.stop_requested()) {
            state_->outcome.emplace(Outcome<T>::failure(std::make_exception_ptr(Cancelled())));
            return false;
        }
        guard_.emplace(arm_(Settle<T>(state_)));
        if (state_->outcome)
            return false;
        state_->waiting = self;
        onStop_.emplace(token, OnStop{this});
        return true;
    }

    T await_resume()
    {
        onStop_.reset();
        guard_.reset();
        return std::move(*state_->outcome).get();
    }

private:
    struct OnStop {
        SuspensionAwaiter* self;
        void operator()() const noexcept
        {
            if constexpr (requires(Guard& g) { g.cancel(); })
                self->guard_->cancel();
            else
                Settle<T>(self->state_).fail(std::make_exception_ptr(Cancelled()));
        }
    };

    Arm arm_;
    std::shared_ptr<detail::SuspensionState<T>> state_ =
        std::make_shared<detail::SuspensionState<T>>();
    std::optional<Guard> guard_;
    std::optional<std::stop_callback<OnStop>> onStop_;
};

template <typename T, typename Arm>
SuspensionAwaiter<T, Arm> suspendUntil(Arm arm)
{
    return SuspensionAwaiter<T, Arm>(std::move(arm));
}

} // namespace lumatra
