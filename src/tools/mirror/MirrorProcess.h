#pragma once

#include "MirrorExit.h"
#include "tools/process/ChildProcess.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace lumatra {

// One running mirror program (scrcpy), owned by whoever launched it.
//
// Its standard output and error are drained together as they arrive, so
// scrcpy never blocks on a full pipe, and only the last `outputTailLimit`
// bytes are kept: scrcpy's own errors go to stderr, but the adb it runs
// (`adb push` among them) reports on stdout. When the
// program ends, for whatever reason (a `terminate` request included),
// `finished` is called once on the main thread with its MirrorExit; never
// from within the constructor. It may destroy this object.
//
// Destroying the object ends a program still running (SIGTERM, SIGKILL after
// the grace period); `finished` is then not called. Main thread only.
class MirrorProcess {
public:
    static constexpr qsizetype outputTailLimit = 8192;

    // Starts the program at once: standard input on the null device, the
    // output drained. Throws LaunchError.
    MirrorProcess(const QString& program, const QStringList& arguments,
                  const Environment& environment, std::function<void(MirrorExit)> finished);
    ~MirrorProcess();
    MirrorProcess(const MirrorProcess&) = delete;
    MirrorProcess& operator=(const MirrorProcess&) = delete;

    pid_t pid() const { return process_->pid(); }
    bool isRunning() const { return process_->isRunning(); }

    // The last bytes of the output so far.
    const QByteArray& outputTail() const { return outputTail_; }

    // Asks the program to end (SIGTERM); `finished` follows when it has.
    void terminate() { process_->terminate(); }

private:
    void collect(const QByteArray& chunk);
    void ended(ProcessExit exit);

    QByteArray outputTail_;
    std::function<void(MirrorExit)> finished_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace lumatra
