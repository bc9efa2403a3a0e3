#include "MirrorAppDelegate.h"
#include "ToolsCheckCommand.h"
#include "Version.h"
#include "desktop/DesktopLog.h"
#include "desktop/JournalLog.h"
#include "desktop/LaunchFlags.h"
#include "desktop/SingleInstance.h"
#include "desktop/TerminationSignals.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const lumatra::LaunchFlags flags = lumatra::LaunchFlags::parse(arguments);
    if (!flags.error.isEmpty()) {
        std::fprintf(stderr, "lumatra: %s\nTry 'lumatra --help'.\n", qUtf8Printable(flags.error));
        return 2;
    }
    if (flags.help) {
        std::fputs(qUtf8Printable(lumatra::LaunchFlags::usage()), stdout);
        return 0;
    }
    if (flags.version) {
        std::printf("lumatra %s\n", LUMATRA_VERSION);
        return 0;
    }
    if (flags.checkTools)
        return lumatra::ToolsCheckCommand::run(argc, argv);
    if (flags.installTools) {
        // Its log goes to the journal, not between the progress lines.
        lumatra::JournalLog::install();
        return lumatra::ToolsCheckCommand::install(argc, argv);
    }

    lumatra::JournalLog::install();
    // A later launch only hands its flags to the running instance.
    lumatra::SingleInstance instance;
    if (instance.claim() == lumatra::SingleInstance::Role::second) {
        if (instance.handOver(flags.arguments()))
            return 0;
        std::fprintf(stderr, "lumatra: already running, but it does not answer\n");
        return 1;
    }

    // Before QApplication starts its helper threads, so they inherit the mask.
    lumatra::TerminationSignals::block();
    lumatra::JournalLog::holdStartMessages(); // no display: one line, exit status 1
    QApplication app(argc, argv);
    lumatra::JournalLog::releaseStartMessages();
    QApplication::setApplicationName(QStringLiteral("Lumatra"));
    QApplication::setApplicationVersion(QStringLiteral(LUMATRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("lumatra"));

    lumatra::MirrorAppDelegate delegate;
    // A termination request leaves through the event loop, so the delegate
    // shuts the mirror and the private server down on the way out.
    lumatra::TerminationSignals termination([](int) { QCoreApplication::quit(); });
    instance.listen();
    QObject::connect(&instance, &lumatra::SingleInstance::received, &delegate,
                     [&delegate](const QStringList& handed) {
                         qCInfo(lcDesktop, "Launch flags handed over: %s",
                                qUtf8Printable(handed.join(u' ')));
                         delegate.applicationDidReceiveArguments(handed);
                     });
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
