#pragma once

#include <optional>

#include <QList>
#include <QString>

#include <sys/types.h>

namespace lumatra::testing {

// Live processes (zombies excluded) whose environment holds exactly `entry`,
// e.g. "HOME=/tmp/x/home": how a test finds every tool it started, however
// it was started, since each test gives its tools their own HOME.
QList<pid_t> processesWithEnvironment(const QString& entry);

// Whether `pid` names a live process (not a zombie).
bool isAlive(pid_t pid);

// A process's state letter ('R', 'S', 'Z'...) and its parent, from /proc.
struct ProcessStatus {
    char state;
    pid_t parent;
};
std::optional<ProcessStatus> processStatus(pid_t pid);

// The children of `parent`, zombies included: a child shows here until it is reaped.
QList<pid_t> childrenOf(pid_t parent);

} // namespace lumatra::testing
