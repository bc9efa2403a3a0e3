#include "ScriptedTools.h"

#include "tools/ToolEnvironment.h"

namespace lumatra::testing {

ScriptedTools::ScriptedTools(Clock& clock)
    : ADBTools(QStringLiteral("/nonexistent"), true, clock, {}, [] { return DisplayLayout{}; })
{
}

std::unique_ptr<MirrorProcess> ScriptedTools::startMirror(const WirelessDevice& device,
                                                          const MirroringOptions& options,
                                                          std::function<void(MirrorExit)> finished)
{
    if (startMirrorFailure)
        throw *startMirrorFailure;
    launches.push_back({device, options, std::move(finished)});
    const QStringList arguments{QStringLiteral("3600")};
    return std::make_unique<MirrorProcess>(QStringLiteral("/bin/sleep"), arguments,
                                           toolEnvironment({}, 1, true), [](MirrorExit) {});
}

void ScriptedTools::endLastMirror(int code, const QByteArray& errorOutput)
{
    launches.last().finished(MirrorExit(code, errorOutput));
}

} // namespace lumatra::testing
