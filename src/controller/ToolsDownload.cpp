#include "ToolsDownload.h"

#include "ControllerLog.h"
#include "async/Cancelled.h"
#include "tools/install/ToolsInstallFailure.h"
#include "tools/install/ToolsInstallation.h"

namespace lumatra {

ToolsDownload::ToolsDownload(Parts parts) : parts_(std::move(parts)) {}

void ToolsDownload::start()
{
    if (operation_)
        return;
    parts_.state.setToolsDownloadFailure(std::nullopt);
    parts_.state.setToolsDownload(ToolsInstallation::Progress{});
    qCInfo(lcController, "Getting the tools from %s", qUtf8Printable(parts_.release.url));
    auto progress = [this](ToolsInstallation::Progress progress) {
        parts_.state.setToolsDownload(progress);
    };
    operation_ = Operation<void>::start(
        ToolsInstallation::run(parts_.helper, parts_.release, parts_.target,
                               ToolsInstallation::environment(parts_.inherited), progress,
                               parts_.clock),
        [this](const Outcome<void>& outcome) {
            // The handler may start the next download: this one is over first.
            operation_.reset();
            parts_.state.setToolsDownload(std::nullopt);
            try {
                outcome.get();
                qCInfo(lcController, "Tools installed in %s", qUtf8Printable(parts_.target));
                parts_.installed();
            } catch (const Cancelled&) {
                qCInfo(lcController, "Getting the tools was cancelled");
            } catch (const ToolsInstallFailure& failure) {
                qCInfo(lcController, "Getting the tools failed: %s %s", failure.what(),
                       qUtf8Printable(failure.detail()));
                parts_.state.setToolsDownloadFailure(failure);
            } catch (...) {
                parts_.state.setToolsDownloadFailure(
                    ToolsInstallFailure(ToolsInstallFailure::unavailable));
            }
        });
}

void ToolsDownload::cancel()
{
    operation_.cancel();
}

} // namespace lumatra
