#include "ToolsCheckCommand.h"

#include "controller/MirrorModel.h"
#include "desktop/TerminationSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace lumatra {

namespace {

void printLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Waits for the check `model` runs, prints it and answers the exit status.
int printedCheck(MirrorModel& model)
{
    QObject::connect(&model, &MirrorModel::changed, QCoreApplication::instance(),
                     [](MirrorModel::Property property) {
                         if (property == MirrorModel::Property::toolsReport)
                             QCoreApplication::quit();
                     });
    model.checkTools();
    // Bounded: each version command has its own time-out.
    QCoreApplication::exec();
    const bool usable = model.toolsReport() && model.toolsReport()->mirrorUsable();
    for (const QString& line : model.toolsReportLines())
        printLine(line);
    model.shutdown();
    return usable ? 0 : 1;
}

} // namespace

int ToolsCheckCommand::run(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The controller's own choice of language and its own tools, so the lines
    // read exactly as the window shows them.
    MirrorModel model;
    return printedCheck(model);
}

int ToolsCheckCommand::install(int argc, char* argv[])
{
    TerminationSignals::block();
    QCoreApplication app(argc, argv);
    MirrorModel model;
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    QString shown;
    bool failed = false;
    bool cancelled = false;
    QObject::connect(&model, &MirrorModel::changed, &app, [&](MirrorModel::Property property) {
        if (property == MirrorModel::Property::toolsDownload && model.toolsDownloadProgress()) {
            // Nothing to tell before the first bytes.
            if (model.toolsDownloadProgress()->received == 0)
                return;
            const QString line = model.toolsDownloadText();
            if (line == shown)
                return;
            shown = line;
            // On a terminal the line is rewritten in place; elsewhere (a log)
            // each step is a line of its own.
            std::printf(terminal ? "\r\033[K%s" : "%s\n", line.toUtf8().constData());
            std::fflush(stdout);
        } else if (property == MirrorModel::Property::toolsDownloadFailure &&
                   model.toolsDownloadFailure()) {
            failed = true;
        } else if (property == MirrorModel::Property::toolsDownload && !model.toolsDownloadRunning()) {
            QCoreApplication::quit();
        }
    });
    // Ctrl-C ends the download; the helper removes what it had written.
    TerminationSignals termination([&](int) {
        cancelled = true;
        model.cancelToolsDownload();
    });
    model.downloadTools();
    QCoreApplication::exec();
    if (terminal && !shown.isEmpty())
        std::printf("\n");
    if (failed || cancelled) {
        printLine(failed ? model.toolsDownloadFailureText()
                         : model.text(QStringLiteral("install.cancelled")));
        model.shutdown();
        return 1;
    }
    printLine(model.text(QStringLiteral("install.installed"))
                  .arg(ToolsRelease::scrcpy().version, ToolsPlace::userFolder()));
    return printedCheck(model);
}

} // namespace lumatra
