#include "MirrorModel.h"

#include "ToolsReportText.h"

namespace lumatra {

namespace {

// The statuses that only describe the idle state, the tools' findings included.
bool isIdleStatus(const QString& status)
{
    for (const char* key :
         {"status.ready", "status.first_connection", "error.tools", "error.pairing_unsupported"}) {
        if (status == QLatin1String(key))
            return true;
    }
    return false;
}

} // namespace

void MirrorModel::checkTools()
{
    toolsCheck_ = Operation<ToolsReport>::start(tools_->checkTools(),
                                                [this](const Outcome<ToolsReport>& outcome) {
                                                    if (outcome.succeeded())
                                                        toolsChecked(outcome.get());
                                                });
}

void MirrorModel::toolsChecked(const ToolsReport& report)
{
    assign(toolsReport_, std::optional<ToolsReport>(report), Property::toolsReport);
    // Only a status that describes the idle state is replaced: an error the
    // user has not seen yet, or a running flow's status, stays.
    if (idle() && isIdleStatus(status_))
        setStatus(idleStatus());
}

QStringList MirrorModel::toolsReportLines() const
{
    if (!toolsReport_)
        return {};
    return lumatra::toolsReportLines(*toolsReport_,
                                     [this](const QString& key) { return text(key); });
}

} // namespace lumatra
