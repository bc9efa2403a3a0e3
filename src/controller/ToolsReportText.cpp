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

QStringList toolsReportLines(const ToolsReport& report, InterfaceLanguage language,
                             const ResourceBundle& bundle)
{
    QStringList lines;
    for (const auto& problem : report.problems())
        lines << filled(language.text(problem.key, bundle), problem.arguments);
    if (lines.isEmpty())
        lines << filled(language.text(QStringLiteral("tools.ready"), bundle),
                        {report.adb.versionText(), report.scrcpy.versionText()});
    return lines;
}

} // namespace lumatra
