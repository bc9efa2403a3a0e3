#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusServiceWatcher;

namespace lumatra {

// Whether the desktop has a tray host on the session bus: an owner of
// org.kde.StatusNotifierWatcher, where tray items register (KDE, Xfce, the
// AppIndicator extension on GNOME...), and when that changes. Driven by the
// bus's own name-owner signals, nothing is polled. A bus that cannot be
// reached counts as no host. Main thread only.
class TrayHostWatcher : public QObject {
    Q_OBJECT

public:
    explicit TrayHostWatcher(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    // None until the bus has answered the first question.
    std::optional<bool> present() const { return present_; }

signals:
    // Only on a change from a known state: the first answer is not one.
    void presenceChanged(bool present);

private:
    void set(bool present);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_;
    std::optional<bool> present_;
};

} // namespace lumatra
