#include "MirrorProcess.h"

namespace lumatra {

MirrorProcess::MirrorProcess(const QString& program, const QStringList& arguments,
                             const Environment& environment,
                             std::function<void(MirrorExit)> finished)
    : finished_(std::move(finished))
    , process_(std::make_unique<ChildProcess>(ChildProcess::Launch{program, arguments, environment,
                                                                   ChildProcess::Input::null,
                                                                   ChildProcess::Output::merged}))
{
    process_->setOutputHandler([this](const QByteArray& chunk) { collect(chunk); });
    process_->setExitHandler([this](ProcessExit exit) { ended(exit); });
}

// The child's handlers go with it, so nothing reaches this object afterwards.
MirrorProcess::~MirrorProcess() = default;

void MirrorProcess::collect(const QByteArray& chunk)
{
    outputTail_ += chunk;
    if (outputTail_.size() > outputTailLimit)
        outputTail_.remove(0, outputTail_.size() - outputTailLimit);
}

void MirrorProcess::ended(ProcessExit exit)
{
    // The receiver may destroy this object: take what is needed first.
    const MirrorExit result = exit.kind == ProcessExit::signalled
                                  ? MirrorExit::bySignal(exit.code, outputTail_)
                                  : MirrorExit(exit.code, outputTail_);
    if (auto finished = std::exchange(finished_, {}))
        finished(result);
}

} // namespace lumatra
