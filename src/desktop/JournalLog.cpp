#include "JournalLog.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>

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

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray text = message.toUtf8();
    const char* category = context.category ? context.category : "default";
    const int sent = sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", priority(type),
                                     "SYSLOG_IDENTIFIER=lumatra", "QT_CATEGORY=%s", category,
                                     nullptr);
    if (sent < 0 || isatty(STDERR_FILENO))
        std::fprintf(stderr, "lumatra: %s: %s\n", category, text.constData());
}

} // namespace

void install() { qInstallMessageHandler(&handle); }

} // namespace lumatra::JournalLog
