#include "JournalLog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace lumatra::JournalLog {

namespace {

int priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LOG_DEBUG;
    case QtInfoMsg: return LOG_INFO;
    case QtWarningMsg: return LOG_WARNING;
    case QtCriticalMsg: return LOG_ERR;
    case QtFatalMsg: return LOG_CRIT;
    }
    return LOG_INFO;
}

// sd_journal_send reports success when nothing listens at the journal's
// socket (it drops the message then), so that is asked first.
bool journalReachable()
{
    struct stat socket {};
    return ::stat("/run/systemd/journal/socket", &socket) == 0 && S_ISSOCK(socket.st_mode);
}

bool sendToJournal(QtMsgType type, const QByteArray& category, const QByteArray& text)
{
    return journalReachable() &&
           sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", priority(type),
                           "SYSLOG_IDENTIFIER=lumatra", "QT_CATEGORY=%s", category.constData(),
                           nullptr) >= 0;
}

void write(QtMsgType type, const QByteArray& category, const QByteArray& text)
{
    if (!sendToJournal(type, category, text) || isatty(STDERR_FILENO))
        std::fprintf(stderr, "lumatra: %s: %s\n", category.constData(), text.constData());
}

struct Message {
    QtMsgType type;
    QByteArray category;
    QByteArray text;
};

// Qt calls the handler on whichever thread logs, its own among them while
// the application is being built.
std::mutex holdLock;
bool holding = false;
QList<Message> held;

QByteArray setting(const char* name)
{
    const QByteArray value = qgetenv(name);
    return name + (value.isEmpty() ? QByteArray(" unset") : "=" + value);
}

// The one line of a start that found no display, with what Qt looked at.
[[noreturn]] void endWithoutDisplay()
{
    QByteArray line = "no display to show Lumatra on (" + setting("DISPLAY") + ", " +
                      setting("WAYLAND_DISPLAY");
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        line += ", " + setting("QT_QPA_PLATFORM");
    line += "): it needs a graphical session";
    sendToJournal(QtCriticalMsg, "lumatra", line);
    std::fprintf(stderr, "lumatra: %s\n", line.constData());
    std::_Exit(1);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray category = context.category ? context.category : "default";
    std::unique_lock lock(holdLock);
    if (holding) {
        // Qt's only fatal message while it starts: no platform plugin could
        // open a display. Nothing runs yet that an exit would leave behind.
        if (type == QtFatalMsg)
            endWithoutDisplay();
        held.push_back({type, category, message.toUtf8()});
        return;
    }
    lock.unlock();
    write(type, category, message.toUtf8());
}

} // namespace

void install() { qInstallMessageHandler(&handle); }

void holdStartMessages()
{
    const std::lock_guard lock(holdLock);
    holding = true;
}

void releaseStartMessages()
{
    QList<Message> released;
    {
        const std::lock_guard lock(holdLock);
        holding = false;
        released = std::exchange(held, {});
    }
    for (const Message& message : released)
        write(message.type, message.category, message.text);
}

} // namespace lumatra::JournalLog
