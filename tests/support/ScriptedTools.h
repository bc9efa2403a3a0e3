#pragma once

#include "tools/ADBTools.h"
#include "tools/MirrorError.h"

#include <QList>

#include <functional>
#include <optional>

namespace lumatra::testing {

// The tool layer as the controller's tests script it: no adb, no server.
// A launch records what it was given and hands back a real but idle child
// (sleep) as the mirror process; the test ends the mirror by calling the
// recorded `finished` with the MirrorExit it wants the controller to see.
class ScriptedTools : public ADBTools {
public:
    struct Launch {
        WirelessDevice device;
        MirroringOptions options;
        std::function<void(MirrorExit)> finished;
    };

    explicit ScriptedTools(Clock& clock);

    std::unique_ptr<MirrorProcess> startMirror(const WirelessDevice& device,
                                               const MirroringOptions& options,
                                               std::function<void(MirrorExit)> finished) override;
    bool mirrorDisplayStillAvailable() const override { return mirrorDisplayAvailable; }
    void resetDiscovery() override { ++resetDiscoveryCalls; }
    void stop() override { ++stopCalls; }

    // Reports the end of the last launched mirror, as its watcher would.
    void endLastMirror(int code, const QByteArray& errorOutput = {});

    std::optional<MirrorError> startMirrorFailure;
    bool mirrorDisplayAvailable = false;
    QList<Launch> launches;
    int resetDiscoveryCalls = 0;
    int stopCalls = 0;
};

} // namespace lumatra::testing
