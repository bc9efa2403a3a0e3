#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace lumatra {

// Lumatra's desktop notices, through org.freedesktop.Notifications on the
// session bus: one notice at a time, each new one replacing the last in
// place (replaces_id), so a phone that drops off and comes back over and
// over leaves one notice, never a pile. Calls are asynchronous and never
// wait for the server; with no server on the bus nothing is shown and
// nothing fails.
//
// Main thread only.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Shows `summary` (and `body`), in the place of the notice shown last.
    void show(const QString& summary, const QString& body);
    // Takes the notice shown last off the screen, if it is still there.
    void withdraw();

private:
    QDBusConnection bus_;
    uint shown_ = 0; // the server's id of the notice shown last; 0: none
    // A withdraw asked for before the server told the id of the notice.
    bool withdrawPending_ = false;
    bool waiting_ = false; // a Notify call has not been answered yet
    // What to show once it is: only the latest counts.
    std::optional<std::pair<QString, QString>> next_;
};

} // namespace lumatra
