// Lumatra's desktop pieces as a session's own client sees them, for tests
// that must run them as the session's user under a real compositor.
//   session-probe screens   the Qt platform's name, then one line per screen
//                           in Qt's order: "NAME NUMBER X,Y WxH [external]"
//   session-probe shortcut  the global shortcut through the session's
//                           portal: "available" or "unavailable" once the
//                           desktop has answered, "pressed" for each press

#include "desktop/GlobalShortcut.h"
#include "desktop/PortalShortcut.h"
#include "displays/SecondaryDisplay.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstring>

namespace {

int screens()
{
    std::printf("%s\n", qPrintable(QGuiApplication::platformName()));
    const auto external = lumatra::SecondaryDisplay::screens();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect bounds = screen->geometry();
        const auto number = lumatra::SecondaryDisplay::identifier(*screen);
        std::printf("%s %s %d,%d %dx%d%s\n", qPrintable(screen->name()),
                    number ? qPrintable(QString::number(*number, 16)) : "-", bounds.x(), bounds.y(),
                    bounds.width(), bounds.height(), external.contains(screen) ? " external" : "");
    }
    return 0;
}

int shortcut(QGuiApplication& app)
{
    lumatra::GlobalShortcut shortcut(
        [] {
            std::printf("pressed\n");
            std::fflush(stdout);
        },
        std::make_unique<lumatra::PortalShortcut>());
    QObject::connect(&shortcut, &lumatra::GlobalShortcut::availabilityChanged, [](bool available) {
        std::printf("%s\n", available ? "available" : "unavailable");
        std::fflush(stdout);
    });
    shortcut.start();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "screens") == 0)
        return screens();
    if (argc == 2 && std::strcmp(argv[1], "shortcut") == 0)
        return shortcut(app);
    std::fprintf(stderr, "usage: session-probe screens|shortcut\n");
    return 2;
}
