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

std::optional<ProcessStatus> processStatus(pid_t pid)
{
    // /proc/PID/stat: "PID (COMM) STATE PPID ..."; COMM may hold spaces and parentheses.
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return std::nullopt;
    return ProcessStatus{fields[0][0], static_cast<pid_t>(fields[1].toInt())};
}

bool isAlive(pid_t pid)
{
    const auto status = processStatus(pid);
    return status && status->state != 'Z' && status->state != 'X';
}

QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = name.toInt(&numeric);
        if (numeric) {
            if (const auto status = processStatus(pid); status && status->parent == parent)
                children.append(pid);
        }
    }
    return children;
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
