#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace lumatra {

// Shows a file selected in the user's file manager, through the desktop's
// org.freedesktop.FileManager1 service on the session bus. Where no file
// manager answers (no bus, no service, an error, no reply within a few
// seconds), the file's folder is opened instead. Never blocks: the bus call
// is asynchronous, and nothing happens after this object is gone.
class FileManagerReveal : public QObject {
    Q_OBJECT

public:
    using OpenFolder = std::function<void(const QUrl& folder)>;

    // `openFolder` defaults to QDesktopServices::openUrl.
    explicit FileManagerReveal(QDBusConnection bus = QDBusConnection::sessionBus(),
                               OpenFolder openFolder = {}, QObject* parent = nullptr);

    void reveal(const QString& path);

private:
    QDBusConnection bus_;
    OpenFolder openFolder_;
};

} // namespace lumatra
