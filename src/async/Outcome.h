#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumatra {

// The end of an asynchronous step: a value (nothing for void) or the
// exception it failed with. `get` hands the value over or rethrows.
template <typename T>
class Outcome {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static Outcome success(Value value = {}) { return Outcome(std::move(value)); }
    // A success built where it is stored, from what makes the value: no
    // moved-from copy of the value, which g++ 12 with the sanitizers takes
    // for a read of an uninitialised one (-Wmaybe-uninitialized).
    template <typename... Args>
    explicit Outcome(std::in_place_t, Args&&... args)
        : state_(std::in_place_index<0>, std::forward<Args>(args)...)
    {
    }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::move(error)); }

    bool succeeded() const { return state_.index() == 0; }
    std::exception_ptr error() const
    {
        return succeeded() ? nullptr : std::get<std::exception_ptr>(state_);
    }

    T get() &&
    {
        if (!succeeded())
            std::rethrow_exception(std::get<std::exception_ptr>(state_));
        if constexpr (!std::is_void_v<T>)
            return std::move(std::get<Value>(state_));
    }

    T get() const&
    {
        if (!succeeded())
            std::rethrow_exception(std::get<std::exception_ptr>(state_));
        if constexpr (!std::is_void_v<T>)
            return std::get<Value>(state_);
    }

private:
    explicit Outcome(Value value) : state_(std::in_place_index<0>, std::move(value)) {}
    explicit Outcome(std::exception_ptr error) : state_(std::in_place_index<1>, std::move(error))
    {
    }

    std::variant<Value, std::exception_ptr> state_;
};

} // namespace lumatra
