#include "ProcessScan.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace lumatra::testing {

namespace {

QByteArray readProc(pid_t pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool isAlive(pid_t pid)
{
    // /proc/PID/stat: "PID (COMM) STATE ..."; COMM may hold spaces and parentheses.
    const QByteArray stat = readProc(pid, "stat");
    const int close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

QList<pid_t> processesWithEnvironment(const QString& entry)
{
    const QByteArray wanted = entry.toLocal8Bit();
    QList<pid_t> found;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : names) {
        bool numeric = false;
        const pid_t pid = name.toInt(&numeric);
        if (!numeric)
            continue;
        if (readProc(pid, "environ").split('\0').contains(wanted) && isAlive(pid))
            found.append(pid);
    }
    return found;
}

} // namespace lumatra::testing
