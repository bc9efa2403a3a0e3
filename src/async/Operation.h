#pragma once

#include "Cancelled.h"
#include "MainThread.h"
#include "OperationAbandoned.h"
#include "Suspension.h"
#include "Task.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace lumatra {

// A started flow with one owner. `start` runs the task from the next turn of
// the event loop under its own stop source.
//
// - `cancel` asks the flow to stop: its current wait ends with Cancelled (or
//   the awaited work winds down first, as a command does) and the flow unwinds.
// - Any number of flows may `co_await op.outcome()`. A waiter that is cancelled
//   stops waiting; the operation goes on for the others.
// - `onFinished` runs on the main thread once the flow has ended, after the
//   waiters were given the outcome. It may drop the Operation; the flow itself
//   must not, because it is still running when it would.
// - Destroying an unfinished Operation destroys the flow at once: it never
//   resumes, the objects it captured may already be gone.
// - `retire` cancels the flow and lets go of it at once (the Operation is
//   empty and may start another), but destroys it only from the event loop:
//   it may be the very flow that is running. By then a flow that was waiting
//   has unwound; one still winding down a command goes with it. Retired flows
//   still pending go when the Operation object itself is destroyed.
// - Waiters were not cancelled themselves: when the operation is dropped or
//   ends cancelled, they fail with OperationAbandoned.
template <typename T>
class Operation {
public:
    using FinishHandler = std::function<void(const Outcome<T>&)>;

    Operation() = default;
    Operation(Operation&&) noexcept = default;
    Operation& operator=(Operation&& other) noexcept
    {
        if (this != &other) {
            reset();
            state_ = std::move(other.state_);
            for (auto& state : other.takeRetired())
                keepUntilNextTurn(std::move(state));
        }
        return *this;
    }
    ~Operation()
    {
        reset();
        drop(takeRetired());
    }

    static Operation start(Task<T> task, FinishHandler onFinished = {})
    {
        Operation op;
        op.state_ = std::make_shared<State>();
        op.state_->onFinished = std::move(onFinished);
        op.state_->runner = run(std::move(task), op.state_);
        MainThread::post([weak = std::weak_ptr<State>(op.state_)] {
            if (auto state = weak.lock(); state && state->runner && !state->outcome)
                state->runner.resume();
        });
        return op;
    }

    explicit operator bool() const { return state_ != nullptr; }
    bool isFinished() const { return state_ && state_->outcome.has_value(); }

    void cancel()
    {
        if (state_)
            state_->stop.request_stop();
    }

    // Drops the operation: an unfinished flow is destroyed (see above).
    void reset()
    {
        if (auto state = std::move(state_))
            state->abandon();
    }

    // Cancels the operation and drops it from the event loop (see above).
    void retire()
    {
        if (auto state = std::move(state_)) {
            state->stop.request_stop();
            keepUntilNextTurn(std::move(state));
        }
    }

    // Awaitable outcome of the operation, for any number of waiters.
    auto outcome() const
    {
        return suspendUntil<T>([weak = std::weak_ptr<State>(state_)](Settle<T> settle) {
            auto state = weak.lock();
            if (!state)
                settle.fail(std::make_exception_ptr(OperationAbandoned()));
            else if (state->outcome)
                settle(state->forWaiters());
            else
                state->waiters.push_back(settle);
            return 0;
        });
    }

private:
    struct State;

    struct Runner {
        struct promise_type : detail::PromiseBase {
            std::weak_ptr<State> state;
            std::optional<Outcome<T>> outcome;

            Runner get_return_object()
            {
                return {std::coroutine_handle<promise_type>::from_promise(*this)};
            }
            void unhandled_exception() noexcept
            {
                outcome.emplace(Outcome<T>::failure(std::current_exception()));
            }
            void return_void() {}

            struct Finish {
                bool await_ready() noexcept { return false; }
                void await_suspend(std::coroutine_handle<promise_type> self) noexcept
                {
                    // The frame is suspended here, so the finish handler may
                    // drop the operation and with it this frame.
                    if (auto state = self.promise().state.lock())
                        state->finish(std::move(*self.promise().outcome));
                }
                void await_resume() noexcept {}
            };
            Finish final_suspend() noexcept { return {}; }
        };
        std::coroutine_handle<promise_type> handle;
    };

    struct State {
        std::stop_source stop;
        std::coroutine_handle<typename Runner::promise_type> runner;
        std::optional<Outcome<T>> outcome;
        std::vector<Settle<T>> waiters;
        FinishHandler onFinished;

        void finish(Outcome<T> result)
        {
            outcome.emplace(std::move(result));
            const auto shared = forWaiters();
            for (const auto& waiter : std::exchange(waiters, {}))
                waiter(shared);
            if (auto handler = std::exchange(onFinished, {}))
                handler(*outcome);
        }

        // The outcome as waiters see it: the operation's cancellation is not theirs.
        Outcome<T> forWaiters() const
        {
            if (!outcome->succeeded()) {
                try {
                    std::rethrow_exception(outcome->error());
                } catch (const Cancelled&) {
                    return Outcome<T>::failure(std::make_exception_ptr(OperationAbandoned()));
                } catch (...) {
                }
            }
            return *outcome;
        }

        void abandon()
        {
            if (!outcome) {
                onFinished = {};
                for (const auto& waiter : std::exchange(waiters, {}))
                    waiter.fail(std::make_exception_ptr(OperationAbandoned()));
            }
        }

        ~State()
        {
            if (runner)
                runner.destroy();
        }
    };

    static std::coroutine_handle<typename Runner::promise_type> run(Task<T> task,
                                                                    std::shared_ptr<State> state)
    {
        auto runner = body(std::move(task)).handle;
        runner.promise().state = state;
        runner.promise().stopToken = state->stop.get_token();
        return runner;
    }

    static Runner body(Task<T> task)
    {
        auto& promise = co_await PromiseAccess{};
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                promise.outcome.emplace(Outcome<T>::success());
            } else {
                promise.outcome.emplace(Outcome<T>::success(co_await std::move(task)));
            }
        } catch (...) {
            promise.outcome.emplace(Outcome<T>::failure(std::current_exception()));
        }
    }

    struct PromiseAccess {
        typename Runner::promise_type* promise = nullptr;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<typename Runner::promise_type> self) noexcept
        {
            promise = &self.promise();
            return false;
        }
        typename Runner::promise_type& await_resume() const noexcept { return *promise; }
    };

    using Retired = std::vector<std::shared_ptr<State>>;

    void keepUntilNextTurn(std::shared_ptr<State> state)
    {
        if (!retired_)
            retired_ = std::make_shared<Retired>();
        retired_->push_back(std::move(state));
        MainThread::post([weak = std::weak_ptr<Retired>(retired_)] {
            if (auto retired = weak.lock())
                drop(std::exchange(*retired, {}));
        });
    }

    static void drop(Retired states)
    {
        for (auto& state : states)
            state->abandon();
    }

    Retired takeRetired() { return retired_ ? std::exchange(*retired_, {}) : Retired{}; }

    std::shared_ptr<State> state_;
    // Retired flows waiting for the next turn of the event loop.
    std::shared_ptr<Retired> retired_;
};

} // namespace lumatra
