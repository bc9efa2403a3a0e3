#include "CommandExecution.h"

#include "CommandFailure.h"
#include "async/Cancelled.h"
#include "async/Suspension.h"

namespace lumatra {

namespace {

enum class Interruption { cancelled, timedOut };

// One running command. Lives exactly as long as the suspension of its caller:
// if the caller's flow is destroyed, so is the execution, and a child still
// running is asked to end by ChildProcess.
class Execution {
public:
    Execution(Settle<CommandResult> settle, const ChildProcess::Launch& launch,
              const std::optional<QString>& input, std::chrono::milliseconds timeout, Clock& clock)
        : settle_(std::move(settle))
    {
        try {
            child_.emplace(launch);
        } catch (const LaunchError& error) {
            if (error.stage == LaunchError::inputPipe)
                settle_.fail(std::make_exception_ptr(CommandFailure(CommandFailure::inputPipe)));
            else
                settle_.fail(std::current_exception());
            return;
        }
        child_->setOutputHandler([this](const QByteArray& bytes) { output_ += bytes; });
        child_->setExitHandler([this](ProcessExit exit) { finish(exit); });
        timer_ =
            clock.schedule(clock.now() + timeout, [this] { interrupt(Interruption::timedOut); });
        if (input) {
            child_->writeInput(input->toUtf8());
            child_->closeInput();
        }
    }

    // Called when the caller's flow is cancelled.
    void cancel() { interrupt(Interruption::cancelled); }

private:
    void interrupt(Interruption reason)
    {
        if (interruption_ || !settle_.pending())
            return;
        interruption_ = reason;
        if (child_ && child_->isRunning())
            child_->terminate();
    }

    void finish(ProcessExit exit)
    {
        timer_.reset();
        if (interruption_ == Interruption::timedOut)
            settle_.fail(std::make_exception_ptr(CommandFailure(CommandFailure::timedOut)));
        else if (interruption_ == Interruption::cancelled)
            settle_.fail(std::make_exception_ptr(Cancelled()));
        else
            settle_.succeed(CommandResult{exit.status(), QString::fromUtf8(output_)});
    }

    Settle<CommandResult> settle_;
    std::optional<ChildProcess> child_;
    std::unique_ptr<Clock::Timer> timer_;
    std::optional<Interruption> interruption_;
    QByteArray output_;
};

// The suspension's guard; `cancel` makes a stop request wind the child down
// instead of abandoning it.
struct ExecutionGuard {
    std::unique_ptr<Execution> execution;
    void cancel() { execution->cancel(); }
};

} // namespace

Task<CommandResult> CommandExecution::run(QString executable, QStringList arguments,
                                          Environment environment, std::optional<QString> input,
                                          std::chrono::milliseconds timeout, Clock& clock)
{
    const ChildProcess::Launch launch{
        std::move(executable),
        std::move(arguments),
        std::move(environment),
        input ? ChildProcess::Input::pipe : ChildProcess::Input::null,
        ChildProcess::Output::merged,
    };
    co_return co_await suspendUntil<CommandResult>([&](Settle<CommandResult> settle) {
        return ExecutionGuard{std::make_unique<Execution>(std::move(settle), launch, input,
                                                          timeout, clock)};
    });
}

} // namespace lumatra
