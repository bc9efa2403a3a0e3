#pragma once

#include "tools/process/Environment.h"

#include <QTemporaryDir>

namespace lumatra::testing {

// A home of its own for one run of the built `lumatra`: a private folder
// (mode 0700) as HOME, XDG_CONFIG_HOME's parent and XDG_RUNTIME_DIR, so the
// settings and the single-instance socket of parallel runs never meet.
class AppHome {
public:
    AppHome();

    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }
    // This process's environment with the home, Qt's offscreen platform and
    // no bus (the runner's session bus and the system bus are out of reach).
    Environment environment() const;

private:
    QTemporaryDir folder_;
};

} // namespace lumatra::testing
