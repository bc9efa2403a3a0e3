#pragma once

#include "ControllerState.h"
#include "async/Clock.h"
#include "async/Operation.h"
#include "tools/install/ToolsRelease.h"
#include "tools/process/Environment.h"

#include <QString>

#include <functional>

namespace lumatra {

// "Get scrcpy": one download of the tools at a time, published through the
// controller's state (`toolsDownload` while it runs, `toolsDownloadFailure`
// once one failed). Nothing of it runs until asked.
//
// Main thread only; owned by MirrorModel.
class ToolsDownload {
public:
    struct Parts {
        ControllerState& state;
        Clock& clock;
        QString helper;         // the download helper's path
        QString target;         // the user's tools folder
        ToolsRelease release;
        Environment inherited;  // what the helper's environment is built from
        std::function<void()> installed; // after a download put the tools in place
    };

    explicit ToolsDownload(Parts parts);

    // Starts a download unless one runs; clears the last failure.
    void start();
    // Ends a running download; what was there before stays, and no failure is told.
    void cancel();
    bool running() const { return static_cast<bool>(operation_); }

private:
    Parts parts_;
    Operation<void> operation_;
};

} // namespace lumatra
