#pragma once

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

} // namespace lumatra::testing
