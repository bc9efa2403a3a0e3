// A stand-in for the desktop's file manager: owns org.freedesktop.FileManager1
// on the session bus and prints each ShowItems request as one line of URIs.
// With --refuse it answers every request with an error, as a file manager
// that cannot show the items would.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>

#include <cstdio>

class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManager(bool refuse) : refuse_(refuse) {}

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        std::printf("ShowItems %s\n", qUtf8Printable(uris.join(u' ')));
        std::fflush(stdout);
        if (refuse_)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show these items"));
    }
    void ShowFolders(const QStringList&, const QString&) {}
    void ShowItemProperties(const QStringList&, const QString&) {}

private:
    bool refuse_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FileManager manager(QCoreApplication::arguments().contains(QStringLiteral("--refuse")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "file-manager-stand-in: cannot serve on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}

#include "main.moc"
