#include "TrayHostWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace lumatra {

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

TrayHostWatcher::TrayHostWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , watcher_(new QDBusServiceWatcher(watcherName, bus_, QDBusServiceWatcher::WatchForOwnerChange,
                                       this))
{
    if (!bus_.isConnected()) {
        present_ = false;
        return;
    }
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { set(!owner.isEmpty()); });
    // Asked without blocking; a change heard before the answer is newer.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << watcherName;
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> reply = *call;
        if (!present_)
            present_ = reply.isValid() && reply.value();
        call->deleteLater();
    });
}

TrayHostWatcher::~TrayHostWatcher() = default;

void TrayHostWatcher::set(bool present)
{
    const bool known = present_.has_value();
    const bool changed = present_ != present;
    present_ = present;
    if (known && changed)
        emit presenceChanged(present);
}

} // namespace lumatra
