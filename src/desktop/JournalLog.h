#pragma once

namespace lumatra::JournalLog {

// Routes Qt's log messages to the systemd journal (identifier "lumatra", the
// Qt category as QT_CATEGORY; critical messages at error priority, warnings
// at warning, the rest at info) and also to stderr when stderr is a terminal
// or no journal can be reached.
void install();

} // namespace lumatra::JournalLog
