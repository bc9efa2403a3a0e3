// lumatra-get-tools URL SHA256 TARGET: the download helper. Fetches the
// release at URL, checks its SHA-256, unpacks it into a temporary folder
// beside TARGET, checks the tools are there, and moves the folder to TARGET in
// one rename (exchanging it with the tools that were there). Writes its
// progress and its result on standard output as InstallerMessage lines; on
// SIGTERM, SIGINT or SIGHUP it stops and removes what it wrote.

#include "ReleaseArchive.h"
#include "ReleaseDownload.h"
#include "ToolsFolder.h"
#include "tools/install/InstallerMessage.h"
#include "tools/install/ToolsRelease.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using lumatra::InstallerMessage;
using lumatra::ToolsInstallFailure;

volatile std::sig_atomic_t stopRequested = 0;
int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    stopRequested = 1;
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(stopPipe[1], &byte, 1);
}

void say(const InstallerMessage& message)
{
    const QByteArray line = message.line();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

int failWith(ToolsInstallFailure::Kind kind, const QString& detail = {})
{
    say(InstallerMessage::failed(kind, detail));
    return 1;
}

ToolsInstallFailure::Kind writeKind(int error)
{
    return error == ENOSPC || error == EDQUOT ? ToolsInstallFailure::diskFull
                                               : ToolsInstallFailure::writeFailed;
}

// Progress as the download goes: on each new percent, or each 256 KiB while
// the size is unknown.
class ProgressLine {
public:
    void operator()(qint64 received, qint64 total)
    {
        const qint64 step = total > 0 ? received * 100 / total : received / (256 * 1024);
        // Qt reports 0 of 0 before an error, and the end twice.
        if ((received == 0 && total == 0) || (step == last_ && received == lastReceived_) ||
            (step == last_ && received != total))
            return;
        last_ = step;
        lastReceived_ = received;
        say(InstallerMessage::progress(received, total));
    }

private:
    qint64 last_ = -1;
    qint64 lastReceived_ = -1;
};

// Unpacks the checked download and puts the tools in place; the result line.
int install(const QString& download, const QTemporaryDir& work, const QString& target,
            const lumatra::ToolsRelease& release)
{
    const QString unpacked = work.filePath(QStringLiteral("unpacked"));
    if (!QDir().mkpath(unpacked))
        return failWith(writeKind(errno));
    if (const auto failure =
            lumatra::ReleaseArchive::unpack(download, unpacked, release.maximumUnpacked,
                                            &stopRequested))
        return failWith(failure->kind(), failure->detail());
    if (stopRequested)
        return 1;
    const auto folder = lumatra::ToolsFolder::release(unpacked);
    if (const auto* failure = std::get_if<ToolsInstallFailure>(&folder))
        return failWith(failure->kind(), failure->detail());
    QFile::remove(download);
    if (stopRequested)
        return 1;
    if (const auto failure =
            lumatra::ToolsFolder::moveIntoPlace(std::get<QString>(folder), target))
        return failWith(failure->kind(), failure->detail());
    say(InstallerMessage::installed(target));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: lumatra-get-tools URL SHA256 TARGET\n");
        return 2;
    }
    lumatra::ToolsRelease release = lumatra::ToolsRelease::scrcpy();
    release.url = arguments[1];
    release.sha256 = arguments[2].toLower();
    const QString target = QFileInfo(arguments[3]).absoluteFilePath();
    if (!release.acceptable())
        return failWith(ToolsInstallFailure::unavailable, QStringLiteral("release"));

    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return failWith(ToolsInstallFailure::unavailable);
    struct sigaction action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent))
        return failWith(writeKind(errno));
    // One download at a time per tools folder; the lock goes with the process.
    const int lock = ::open(QFile::encodeName(parent + QStringLiteral("/.tools.lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return failWith(writeKind(errno));
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return failWith(ToolsInstallFailure::busy);
    // What a killed helper left behind: nobody else can be using it now.
    for (const QString& name :
         QDir(parent).entryList({QStringLiteral(".tools-*")}, QDir::Dirs | QDir::Hidden))
        QDir(parent + u'/' + name).removeRecursively();
    QTemporaryDir work(parent + QStringLiteral("/.tools-XXXXXX"));
    if (!work.isValid())
        return failWith(writeKind(errno));

    int status = 1;
    bool over = false;
    const QString download = work.filePath(QStringLiteral("download"));
    lumatra::ReleaseDownload fetch(
        release, download, ProgressLine(), [&](std::optional<ToolsInstallFailure> failure) {
            status = failure ? failWith(failure->kind(), failure->detail())
                             : install(download, work, target, release);
            over = true;
            QCoreApplication::exit(status);
        });
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
        fetch.cancel();
        QCoreApplication::exit(1);
    });
    fetch.start();
    if (!stopRequested && !over)
        QCoreApplication::exec();
    return status;
}
