#include "DesktopNotifications.h"

#include "DesktopLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace lumatra {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::show(const QString& summary, const QString& body)
{
    if (!bus_.isConnected())
        return;
    withdrawPending_ = false;
    // The one in flight has no id yet: this one follows with it, in its place.
    if (waiting_) {
        next_ = {summary, body};
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("lumatra"));
    // Desktop Notifications keep the summary plain text; a phone's name goes
    // there only, never into the body, which a server may read as markup.
    call << QStringLiteral("Lumatra") << shown_ << QStringLiteral("lumatra") << summary << body
         << QStringList() << hints << -1;
    waiting_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                waiting_ = false;
                if (reply.isError())
                    qCInfo(lcDesktop, "Desktop notification not shown: %s",
                           qUtf8Printable(reply.error().message()));
                else
                    shown_ = reply.value();
                if (next_) {
                    const auto [summary, body] = *std::exchange(next_, std::nullopt);
                    show(summary, body);
                } else if (withdrawPending_) {
                    withdraw();
                }
            });
}

void DesktopNotifications::withdraw()
{
    if (waiting_) {
        next_.reset();
        withdrawPending_ = true;
        return;
    }
    if (!shown_ || !bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface,
                                                       QStringLiteral("CloseNotification"));
    call << std::exchange(shown_, 0u);
    withdrawPending_ = false;
    bus_.asyncCall(call);
}

} // namespace lumatra
