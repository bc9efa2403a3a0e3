#pragma once

#include "ToolsRelease.h"
#include "async/Clock.h"
#include "async/Task.h"
#include "tools/process/Environment.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>

namespace lumatra {

// Getting the tools: runs the download helper (`lumatra-get-tools`, in the
// application folder) that fetches the release, checks it, unpacks it beside
// the target and moves it into place in one step, and reports how far it is.
//
// The helper is a process of its own, started only on request: the app never
// loads the network or archive libraries, and a damaged download can at worst
// end the helper. Main thread only.
class ToolsInstallation {
public:
    struct Progress {
        qint64 received = 0;
        qint64 total = -1; // -1 while the size is unknown
        // 0 to 100, or -1 while the size is unknown.
        int percent() const;
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    // The helper hears nothing for this long: it is stopped and the download
    // fails with timedOut (the helper's own network time-out comes first).
    static constexpr std::chrono::seconds silenceLimit{90};

    // Where the helper lives in the application folder `folder`.
    static QString helper(const QString& folder);
    // What the helper is given of `inherited`: the home and data folders, the
    // language, the proxy and certificate settings; a fixed PATH.
    static Environment environment(const Environment& inherited);

    // Gets `release` into `target` and returns once it is in place, calling
    // `progress` as the download goes on. Fails with ToolsInstallFailure
    // (unavailable when the helper is missing or ends without saying why),
    // or Cancelled: the helper is then asked to end, removes what it had
    // written, and is waited for (it is killed after the grace).
    static Task<void> run(QString helper, ToolsRelease release, QString target,
                          Environment environment, std::function<void(Progress)> progress,
                          Clock& clock = Clock::system());
};

} // namespace lumatra
