#pragma once

#include "tools/check/ToolsReport.h"
#include "tools/install/ToolsInstallFailure.h"
#include "tools/install/ToolsInstallation.h"

#include <QStringList>

#include <functional>

namespace lumatra {

// The tools check and the tools' download as the user reads them, in the
// connection window and on the terminal. `text` looks a key up in the
// language to show.

// One line per finding (what is missing or too old), then what this user can
// do (for an installed Lumatra: "Get scrcpy" and the system's packages; in a
// build tree the findings name the build settings), or one all-clear line;
// last, where the tools in use are.
QStringList toolsReportLines(const ToolsReport& report,
                             const std::function<QString(const QString&)>& text);

// The advice keys after the findings, in order (see toolsReportLines).
QStringList toolsAdviceKeys(const ToolsReport& report);

// Getting the tools would mend something here: scrcpy (or its server) is
// missing, broken or too old, or adb cannot pair, and the release runs on
// this machine.
bool toolsDownloadHelps(const ToolsReport& report);

// "Downloading scrcpy 3.3.4: 1.2 MB of 11.0 MB (10%)".
QString toolsDownloadText(const ToolsInstallation::Progress& progress, const QString& version,
                          const std::function<QString(const QString&)>& text);

// The failure's one line: what happened and what to try.
QString toolsDownloadFailureText(const ToolsInstallFailure& failure,
                                 const std::function<QString(const QString&)>& text);

} // namespace lumatra
