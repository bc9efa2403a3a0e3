#pragma once

#include <QString>

namespace lumatra {

// What one finished command gave: its termination status (the exit status, or
// the signal number when a signal ended it) and its standard output and error
// interleaved as written, decoded as UTF-8 with U+FFFD for invalid bytes.
struct CommandResult {
    int status = 0;
    QString output;

    friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

} // namespace lumatra
