// ADBTools: the tools check.

#include "ADBTools.h"

#include "async/Cancelled.h"
#include "tools/process/CommandExecution.h"

#include <QFileInfo>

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

Task<ToolsReport> ADBTools::check(ToolsPlace place)
{
    ToolsReport report;
    report.place = place.kind;
    report.folder = place.folder;
    report.installation = installation_;
    report.adbPath = place.adb;
    report.scrcpyPath = place.scrcpy;
    report.serverFilePath = place.serverFile;
    report.adb = co_await probe(place.adb, QStringLiteral("version"), &adbVersion);
    report.scrcpy = co_await probe(place.scrcpy, QStringLiteral("--version"), &scrcpyVersion);
    report.serverFilePresent = isReadableFile(place.serverFile);
    const QFileInfo scrcpy(place.scrcpy);
    const QString linked = scrcpy.isSymLink() ? scrcpy.symLinkTarget() : QString();
    report.scrcpyPackaged = linked.startsWith(QLatin1String("/usr/")) &&
                            !linked.startsWith(QLatin1String("/usr/local/"));
    co_return report;
}

Task<ToolsReport> ADBTools::checkTools()
{
    const ToolsReport application = co_await check(application_);
    if (application.complete() || !QFileInfo::exists(user_.folder)) {
        use(application_);
        co_return application;
    }
    const ToolsReport user = co_await check(user_);
    const ToolsReport& chosen = ToolsReport::preferred(application, user);
    use(chosen.place == ToolsPlace::Kind::user ? user_ : application_);
    co_return chosen;
}

} // namespace lumatra
