#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

class QDBusPendingCallWatcher;

namespace lumatra {

// Hears systemd-logind announce sleep and wake (PrepareForSleep on the system
// bus) and, while asked to, holds a "delay" sleep inhibitor, so the system
// waits (up to logind's InhibitDelayMaxSec) until `willSleep` has run: the
// inhibitor is released right after it returns, and taken again after wake.
//
// Without a system bus or logind, sleep and wake are not observed; that is
// logged once and nothing else changes. Main thread only.
class SleepWatcher : public QObject {
    Q_OBJECT

public:
    struct Reactions {
        std::function<void()> willSleep;
        std::function<void()> didWake;
    };

    explicit SleepWatcher(QDBusConnection systemBus);
    ~SleepWatcher() override;

    // Subscribes; again while started does nothing.
    void start(Reactions reactions);
    // Unsubscribes and releases the inhibitor; nothing is called after it.
    void stop();

    // Whether the inhibitor should be held (while a mirror is wanted).
    void setInhibitorWanted(bool wanted);
    bool holdsInhibitor() const { return inhibitor_ >= 0; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    void updateInhibitor();
    void release();
    void unavailable(const QString& why);

    QDBusConnection bus_;
    Reactions reactions_;
    bool started_ = false;
    bool wanted_ = false;
    bool asleep_ = false;
    bool toldUnavailable_ = false;
    int inhibitor_ = -1;
    QDBusPendingCallWatcher* inhibiting_ = nullptr;
};

} // namespace lumatra
