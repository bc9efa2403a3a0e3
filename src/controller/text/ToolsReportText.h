#pragma once

#include "tools/check/ToolsReport.h"

#include <QStringList>

#include <functional>

namespace lumatra {

// The tools check as the user reads it, in the connection window and on the
// terminal: one line per finding (what is missing or too old, and where to put
// which file or which build setting to use), or one all-clear line.
// `text` looks a key up in the language to show.
QStringList toolsReportLines(const ToolsReport& report,
                             const std::function<QString(const QString&)>& text);

} // namespace lumatra
