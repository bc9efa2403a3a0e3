#include "Version.h"
#include "desktop/JournalLog.h"
#include "desktop/TerminationSignals.h"
#include "ui/ToolsCheckCommand.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("lumatra %s\n", LUMATRA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--check-tools") == 0)
            return lumatra::ToolsCheckCommand::run(argc, argv);
    }

    lumatra::JournalLog::install();
    // Before QApplication starts its helper threads, so they inherit the mask.
    lumatra::TerminationSignals::block();
    QApplication app(argc, argv);
    lumatra::TerminationSignals termination([](int) { QCoreApplication::quit(); });
    QApplication::setApplicationName(QStringLiteral("Lumatra"));
    QApplication::setApplicationVersion(QStringLiteral(LUMATRA_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
