#pragma once

#include "controller/RememberedPhoneStore.h"
#include "support/base/EventLoopWait.h"
#include "support/desktop/PrivateBus.h"
#include "support/desktop/TraySession.h"
#include "tools/process/ChildProcess.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace lumatra::bench {

// Counts the tray items the host has seen register.
class TrayRegistrations : public QObject {
    Q_OBJECT

public:
    int count = 0;

public slots:
    void registered() { ++count; }
};

// A desktop for tray applications: Xvfb, a private session bus with a tray
// host (the StatusNotifierWatcher stand-in, which reads each item, its icon
// and its menu as Xfce's panel does) and a private system bus, the same for
// Lumatra and for the reference tray app, so only the apps differ.
class TrayScene {
public:
    TrayScene()
    {
        host_ = session_.bus.connection(QStringLiteral("host"));
        host_.connect(QStringLiteral("org.kde.StatusNotifierWatcher"),
                      QStringLiteral("/StatusNotifierWatcher"),
                      QStringLiteral("org.kde.StatusNotifierWatcher"),
                      QStringLiteral("StatusNotifierItemRegistered"), &receiver_,
                      SLOT(registered()));
        // A phone is remembered, so Lumatra starts as a tray icon only, as
        // the reference does.
        SettingsFile settings(home_.filePath(QStringLiteral("config/Lumatra/Lumatra.conf")));
        RememberedPhoneStore(settings).write({{}, {}, {}, QStringLiteral("Pixel 8"), {}});
        if (settings.problem())
            throw std::runtime_error("cannot write the settings");
    }

    // Starts `program` as the desktop's user starts it and returns once its
    // tray item is registered; `startup` is the time that took, in ms.
    std::unique_ptr<ChildProcess> start(const QString& program, double* startup = nullptr)
    {
        Environment environment = session_.x.environment();
        environment.insert(systemBus_.environment());
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const int before = receiver_.count;
        QElapsedTimer timer;
        timer.start();
        auto child = std::make_unique<ChildProcess>(
            ChildProcess::Launch{program, {}, environment, ChildProcess::Input::null,
                                 ChildProcess::Output::null});
        if (!testing::waitUntil([&] { return receiver_.count > before; }, std::chrono::seconds(20)))
            throw std::runtime_error("the tray item never registered: " + program.toStdString());
        if (startup)
            *startup = timer.nsecsElapsed() / 1e6;
        return child;
    }

    // Ends an app and waits until it has gone.
    static void stop(std::unique_ptr<ChildProcess> child)
    {
        child->terminate();
        testing::waitUntil([&] { return child->exit().has_value(); }, std::chrono::seconds(10));
    }

private:
    testing::TraySession session_;
    testing::PrivateBus systemBus_{testing::PrivateBus::Kind::system};
    QDBusConnection host_{QString()};
    TrayRegistrations receiver_;
    QTemporaryDir home_;
};

// One line of /proc/PID/status as a number ("VmRSS:  1234 kB" → 1234).
inline long statusField(pid_t pid, const char* field, const QString& task = {})
{
    const QString path = task.isEmpty() ? QStringLiteral("/proc/%1/status").arg(pid)
                                        : QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task);
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Context switches of every thread of the process so far.
inline long contextSwitches(pid_t pid)
{
    long total = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        total += statusField(pid, "voluntary_ctxt_switches:", task) +
                 statusField(pid, "nonvoluntary_ctxt_switches:", task);
    }
    return total;
}

inline QString lumatraProgram() { return QStringLiteral(LUMATRA_EXECUTABLE); }
inline QString referenceProgram() { return QStringLiteral(LUMATRA_REFERENCE_TRAY); }

} // namespace lumatra::bench
