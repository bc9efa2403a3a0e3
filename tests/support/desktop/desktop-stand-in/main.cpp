// Stand-ins for the desktop's services on a private session bus, one per run:
//   desktop-stand-in tray-host                org.kde.StatusNotifierWatcher
//   desktop-stand-in file-manager [--refuse]  org.freedesktop.FileManager1
// They draw and open nothing (the tray host reads each item as a panel does);
// a test reads what they were told.

#include "FileManager.h"
#include "StatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>
#include <memory>

namespace {

bool serve(QDBusConnection& bus, const QString& path, QObject* object, const QString& name)
{
    return bus.registerObject(path, object, QDBusConnection::ExportAllContents) &&
           bus.registerService(name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::unique_ptr<QObject> service;
    bool serving = false;
    if (arguments.value(0) == QLatin1String("tray-host")) {
        service = std::make_unique<StatusNotifierWatcher>(bus);
        serving = serve(bus, QStringLiteral("/StatusNotifierWatcher"), service.get(),
                        QStringLiteral("org.kde.StatusNotifierWatcher"));
    } else if (arguments.value(0) == QLatin1String("file-manager")) {
        service = std::make_unique<FileManager>(arguments.contains(QStringLiteral("--refuse")));
        serving = serve(bus, QStringLiteral("/org/freedesktop/FileManager1"), service.get(),
                        QStringLiteral("org.freedesktop.FileManager1"));
    } else {
        std::fprintf(stderr, "usage: desktop-stand-in tray-host | file-manager [--refuse]\n");
        return 2;
    }
    if (!serving) {
        std::fprintf(stderr, "desktop-stand-in: cannot serve on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}
