#include "ToolsInstallation.h"

#include "InstallerMessage.h"
#include "ToolsInstallFailure.h"
#include "async/Cancelled.h"
#include "async/Suspension.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/ToolLog.h"

#include <memory>
#include <optional>

namespace lumatra {

namespace {

enum class Interruption { cancelled, silent };

// One run of the helper; lives exactly as long as its caller's suspension.
class HelperRun {
public:
    HelperRun(Settle<void> settle, const ChildProcess::Launch& launch,
              std::function<void(ToolsInstallation::Progress)> progress, Clock& clock)
        : settle_(std::move(settle)), progress_(std::move(progress)), clock_(clock)
    {
        try {
            child_.emplace(launch);
        } catch (const LaunchError&) {
            qCInfo(lcTools, "Tools download helper could not be started: %s",
                   qUtf8Printable(launch.program));
            settle_.fail(std::make_exception_ptr(
                ToolsInstallFailure(ToolsInstallFailure::unavailable)));
            return;
        }
        child_->setOutputHandler([this](const QByteArray& bytes) { read(bytes); });
        child_->setExitHandler([this](ProcessExit exit) { finish(exit); });
        armWatchdog();
    }

    void cancel() { interrupt(Interruption::cancelled); }

private:
    void armWatchdog()
    {
        watchdog_ = clock_.schedule(clock_.now() + ToolsInstallation::silenceLimit,
                                    [this] { interrupt(Interruption::silent); });
    }

    void interrupt(Interruption reason)
    {
        if (interruption_ || !settle_.pending())
            return;
        interruption_ = reason;
        if (child_ && child_->isRunning())
            child_->terminate();
    }

    void read(const QByteArray& bytes)
    {
        armWatchdog();
        pending_ += bytes;
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            const auto message = InstallerMessage::parse(line);
            if (!message) {
                // The helper's own complaint (Qt's, libarchive's): for the log only.
                qCInfo(lcTools, "Tools download helper: %s", line.constData());
                continue;
            }
            if (message->type == InstallerMessage::Type::progress && !interruption_)
                progress_({message->received, message->total});
            else
                last_ = message;
        }
        // A line never ends: keep the buffer bounded.
        if (pending_.size() > 64 * 1024)
            pending_.clear();
    }

    void finish(ProcessExit exit)
    {
        watchdog_.reset();
        if (interruption_ == Interruption::cancelled)
            return settle_.fail(std::make_exception_ptr(Cancelled()));
        if (interruption_ == Interruption::silent)
            return settle_.fail(
                std::make_exception_ptr(ToolsInstallFailure(ToolsInstallFailure::timedOut)));
        if (exit.status() == 0 && last_ && last_->type == InstallerMessage::Type::installed)
            return settle_.succeed();
        if (last_ && last_->type == InstallerMessage::Type::failed)
            return settle_.fail(
                std::make_exception_ptr(ToolsInstallFailure(last_->failure, last_->detail)));
        qCInfo(lcTools, "Tools download helper ended with status %d and no result", exit.status());
        settle_.fail(
            std::make_exception_ptr(ToolsInstallFailure(ToolsInstallFailure::unavailable)));
    }

    Settle<void> settle_;
    std::function<void(ToolsInstallation::Progress)> progress_;
    Clock& clock_;
    std::optional<ChildProcess> child_;
    std::unique_ptr<Clock::Timer> watchdog_;
    std::optional<Interruption> interruption_;
    std::optional<InstallerMessage> last_;
    QByteArray pending_;
};

struct HelperGuard {
    std::unique_ptr<HelperRun> run;
    void cancel() { run->cancel(); }
};

} // namespace

int ToolsInstallation::Progress::percent() const
{
    if (total <= 0)
        return -1;
    return int(qBound(qint64(0), received * 100 / total, qint64(100)));
}

QString ToolsInstallation::helper(const QString& folder)
{
    return folder + QStringLiteral("/libexec/lumatra/lumatra-get-tools");
}

Environment ToolsInstallation::environment(const Environment& inherited)
{
    static const char* const kept[] = {
        "HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "XDG_DATA_HOME", "TMPDIR",
        "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
        "no_proxy", "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR",
        // The sanitizer builds' own settings.
        "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
    };
    Environment environment;
    for (const char* name : kept) {
        const QString key = QLatin1String(name);
        if (inherited.contains(key))
            environment.insert(key, inherited.value(key));
    }
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    return environment;
}

Task<void> ToolsInstallation::run(QString helper, ToolsRelease release, QString target,
                                  Environment environment, std::function<void(Progress)> progress,
                                  Clock& clock)
{
    if (!release.acceptable())
        throw ToolsInstallFailure(ToolsInstallFailure::unavailable);
    const ChildProcess::Launch launch{
        std::move(helper),
        {release.url, release.sha256, target},
        std::move(environment),
        ChildProcess::Input::null,
        ChildProcess::Output::merged,
    };
    co_await suspendUntil<void>([&](Settle<void> settle) {
        return HelperGuard{std::make_unique<HelperRun>(std::move(settle), launch,
                                                       std::move(progress), clock)};
    });
}

} // namespace lumatra
