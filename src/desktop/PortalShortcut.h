#pragma once

#include "ShortcutBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace lumatra {

// The shortcut through the desktop portal (org.freedesktop.portal.
// GlobalShortcuts), for Wayland sessions where no client may grab keys: a
// session is created, the shortcut bound with the preferred trigger
// Ctrl+Alt+Super+G (the desktop may let the user confirm or change it), and
// each Activated signal is a press.
//
// Every call is asynchronous, since the desktop may ask the user first:
// `start` answers false until the portal has bound the shortcut, and the
// answer (bound, refused, portal absent) comes through availabilityChanged.
class PortalShortcut : public QObject, public ShortcutBackend {
    Q_OBJECT

public:
    static constexpr const char* shortcutId = "open-mirror";

    explicit PortalShortcut(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalShortcut() override;

    bool start(const Reports& reports) override;
    void stop() override;

private slots:
    void requestAnswered(const QDBusMessage& message);
    void shortcutActivated(const QDBusMessage& message);
    void sessionClosed(const QDBusMessage& message);

private:
    enum class State { stopped, creating, binding, bound };

    void createSession();
    void bindShortcut();
    // Calls `method` of the portal as a request: its answer arrives as a
    // Response signal on the request's own path, watched before the call.
    void request(const QString& interface, const QString& method, QVariantList arguments,
                 QVariantMap options);
    void fail();
    void watchRequest(const QString& path);
    void unwatchRequest();

    QDBusConnection bus_;
    Reports reports_;
    State state_ = State::stopped;
    QString requestPath_;
    QString sessionPath_;
    unsigned tokens_ = 0;
};

} // namespace lumatra
