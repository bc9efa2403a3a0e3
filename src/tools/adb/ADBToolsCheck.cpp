// ADBTools: the tools check.

#include "ADBTools.h"

#include "async/Cancelled.h"
#include "tools/process/CommandExecution.h"

namespace lumatra {

Task<ToolProbe> ADBTools::probe(QString tool, QString argument,
                                std::optional<ToolVersion> (*version)(const QString&))
{
    if (!isExecutableFile(tool))
        co_return ToolProbe{ToolProbe::State::missing, std::nullopt};
    try {
        // A version command reaches no adb server, so any port will do.
        const QStringList arguments{std::move(argument)};
        const CommandResult result = co_await CommandExecution::run(
            tool, arguments, environment(port_.value_or(0)), std::nullopt, std::chrono::seconds(5), clock_);
        if (result.status == 0)
            co_return ToolProbe{ToolProbe::State::running, version(result.output)};
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // Not startable, or hung: either way it will not serve.
    }
    co_return ToolProbe{ToolProbe::State::broken, std::nullopt};
}

Task<ToolsReport> ADBTools::checkTools()
{
    ToolsReport report;
    report.adbPath = adb_;
    report.scrcpyPath = scrcpy_;
    report.serverFilePath = serverFile_;
    report.adb = co_await probe(adb_, QStringLiteral("version"), &adbVersion);
    report.scrcpy = co_await probe(scrcpy_, QStringLiteral("--version"), &scrcpyVersion);
    report.serverFilePresent = isReadableFile(serverFile_);
    co_return report;
}

} // namespace lumatra
