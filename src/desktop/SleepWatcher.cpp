#include "SleepWatcher.h"

#include "DesktopLog.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace lumatra {

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

SleepWatcher::SleepWatcher(QDBusConnection systemBus)
    : bus_(std::move(systemBus))
{
}

SleepWatcher::~SleepWatcher()
{
    stop();
}

void SleepWatcher::start(Reactions reactions)
{
    if (started_)
        return;
    if (!bus_.isConnected()) {
        unavailable(QStringLiteral("no system bus"));
        return;
    }
    started_ = true;
    reactions_ = std::move(reactions);
    // Only logind's own signals: the subscription names its bus name.
    bus_.connect(login1, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                 SLOT(prepareForSleep(bool)));
    // Asked once, so a missing logind is told even while no inhibitor is wanted.
    auto* ping = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(login1, managerPath,
                                                      QStringLiteral("org.freedesktop.DBus.Peer"),
                                                      QStringLiteral("Ping"))),
        this);
    connect(ping, &QDBusPendingCallWatcher::finished, this, [this, ping] {
        ping->deleteLater();
        if (ping->isError() && started_)
            unavailable(ping->error().message());
    });
    updateInhibitor();
}

void SleepWatcher::stop()
{
    if (!started_)
        return;
    started_ = false;
    bus_.disconnect(login1, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
    reactions_ = {};
    asleep_ = false;
    release();
}

void SleepWatcher::setInhibitorWanted(bool wanted)
{
    wanted_ = wanted;
    updateInhibitor();
}

void SleepWatcher::prepareForSleep(bool sleeping)
{
    if (!started_)
        return;
    asleep_ = sleeping;
    // Copied first: a reaction may stop this watcher.
    const auto reaction = sleeping ? reactions_.willSleep : reactions_.didWake;
    if (reaction)
        reaction();
    // After sleep the mirror is gone: let the system go on. After wake, hold again.
    updateInhibitor();
}

void SleepWatcher::updateInhibitor()
{
    const bool hold = started_ && wanted_ && !asleep_;
    if (!hold) {
        release();
        return;
    }
    if (inhibitor_ >= 0 || inhibiting_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(login1, managerPath, managerInterface,
                                                       QStringLiteral("Inhibit"));
    call.setArguments({QStringLiteral("sleep"), QStringLiteral("Lumatra"),
                       QStringLiteral("Closing the phone mirror before sleep"),
                       QStringLiteral("delay")});
    inhibiting_ = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(inhibiting_, &QDBusPendingCallWatcher::finished, this, [this] {
        QDBusPendingCallWatcher* answered = std::exchange(inhibiting_, nullptr);
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answered;
        // The reply keeps its copy of the descriptor until it is deleted;
        // ours is the one that counts from now on.
        answered->deleteLater();
        if (reply.isError()) {
            unavailable(reply.error().message());
            return;
        }
        const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            return;
        inhibitor_ = fd;
        // Unwanted meanwhile (or asleep already): give it back at once.
        updateInhibitor();
    });
}

void SleepWatcher::release()
{
    if (inhibiting_) {
        // Its answer is dropped with it, and the descriptor in it closed.
        delete std::exchange(inhibiting_, nullptr);
    }
    if (inhibitor_ >= 0)
        ::close(std::exchange(inhibitor_, -1));
}

void SleepWatcher::unavailable(const QString& why)
{
    if (std::exchange(toldUnavailable_, true))
        return;
    qCInfo(lcDesktop, "Sleep and wake are not observed: %s", qUtf8Printable(why));
}

} // namespace lumatra
