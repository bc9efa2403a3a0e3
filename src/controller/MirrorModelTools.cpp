#include "MirrorModel.h"

#include "ToolsReportText.h"

namespace lumatra {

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
    if (idle() && status_.describesIdleState())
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
