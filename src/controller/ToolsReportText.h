#pragma once

#include "InterfaceLanguage.h"
#include "ResourceBundle.h"
#include "tools/ToolsReport.h"

#include <QStringList>

namespace lumatra {

// The tools check as the user reads it, in the connection window and on the
// terminal: one line per finding (what is missing or too old, and where to put
// which file or which build setting to use), or one all-clear line.
QStringList toolsReportLines(const ToolsReport& report, InterfaceLanguage language,
                             const ResourceBundle& bundle);

} // namespace lumatra
