#pragma once

#include <exception>

namespace lumatra {

// Why one adb command produced no result. A launch error (the program could
// not be started) is a std::system_error instead, with the platform's errno.
class CommandFailure : public std::exception {
public:
    enum Case {
        inputPipe, // the input pipe could not be prepared; nothing was started
        timedOut,  // the time-out elapsed before the result was taken
    };

    CommandFailure(Case value) : case_(value) {}
    Case value() const { return case_; }
    const char* what() const noexcept override
    {
        return case_ == inputPipe ? "input pipe failed" : "command timed out";
    }
    friend bool operator==(CommandFailure a, CommandFailure b)
    {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

} // namespace lumatra
