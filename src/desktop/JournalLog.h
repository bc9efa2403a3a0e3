#pragma once

namespace lumatra::JournalLog {

// Routes Qt's log messages to the systemd journal (identifier "lumatra", the
// Qt category as QT_CATEGORY; critical messages at error priority, warnings
// at warning, the rest at info) and also to stderr when stderr is a terminal
// or no journal can be reached, so no message is ever dropped.
void install();

// Around the QApplication's construction: Qt's messages are held back, and
// when Qt gives up because no display can be opened, the process ends with
// one line saying so (on stderr and in the journal) and exit status 1
// instead of Qt's abort. `releaseStartMessages` logs what was held.
void holdStartMessages();
void releaseStartMessages();

} // namespace lumatra::JournalLog
