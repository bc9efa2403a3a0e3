#include "ToolsReportText.h"

namespace lumatra {

namespace {

// All values in one pass, so a "%1" inside a path is not filled again.
QString filled(const QString& text, const QStringList& values)
{
    switch (values.size()) {
    case 0:
        return text;
    case 1:
        return text.arg(values[0]);
    default:
        return text.arg(values[0], values[1]);
    }
}

} // namespace

QStringList toolsReportLines(const ToolsReport& report,
                             const std::function<QString(const QString&)>& text)
{
    QStringList lines;
    for (const auto& problem : report.problems())
        lines << filled(text(problem.key), problem.arguments);
    if (lines.isEmpty())
        lines << filled(text(QStringLiteral("tools.ready")),
                        {report.adb.versionText(), report.scrcpy.versionText()});
    return lines;
}

} // namespace lumatra
