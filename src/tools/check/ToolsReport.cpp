#include "ToolsReport.h"

namespace lumatra {

namespace {

bool runsAtLeast(const ToolProbe& probe, ToolVersion minimum)
{
    return probe.state == ToolProbe::State::running &&
           (!probe.version || *probe.version >= minimum);
}

} // namespace

bool ToolsReport::canPair() const
{
    return runsAtLeast(adb, adbPairing);
}

bool ToolsReport::keyboardOption() const
{
    return runsAtLeast(scrcpy, scrcpyKeyboard);
}

bool ToolsReport::mirrorUsable() const
{
    return adb.state == ToolProbe::State::running && runsAtLeast(scrcpy, scrcpyMirror) &&
           serverFilePresent;
}

QList<ToolsReport::Problem> ToolsReport::problems() const
{
    QList<Problem> found;
    // A tool that is not there, or does not run, leaves no mirror.
    const auto absent = [&found](const ToolProbe& probe, const QString& tool, const QString& path) {
        if (probe.state == ToolProbe::State::running)
            return false;
        const char* what = probe.state == ToolProbe::State::missing ? "missing" : "broken";
        found.append({QStringLiteral("tools.%1_%2").arg(tool, QLatin1String(what)), {path}, true});
        return true;
    };
    if (!absent(adb, QStringLiteral("adb"), adbPath) && !canPair())
        found.append({QStringLiteral("tools.adb_old"), {adb.versionText(), adbPath}, false});
    if (!absent(scrcpy, QStringLiteral("scrcpy"), scrcpyPath)) {
        if (!runsAtLeast(scrcpy, scrcpyMirror))
            found.append(
                {QStringLiteral("tools.scrcpy_old"), {scrcpy.versionText(), scrcpyPath}, true});
        else if (!keyboardOption())
            found.append({QStringLiteral("tools.scrcpy_keyboard"),
                          {scrcpy.versionText(), scrcpyPath},
                          false});
    }
    if (!serverFilePresent)
        found.append({QStringLiteral("tools.server_missing"), {serverFilePath}, true});
    return found;
}

} // namespace lumatra
