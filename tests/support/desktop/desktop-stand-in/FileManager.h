#pragma once

#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QStringList>

#include <cstdio>

// The desktop's file manager: prints each ShowItems request as one line of
// URIs; when refusing, answers it with an error instead.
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

