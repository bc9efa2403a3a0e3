#include "ToolsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace lumatra {

namespace {

ToolsInstallFailure failureOf(int error)
{
    return ToolsInstallFailure(error == ENOSPC || error == EDQUOT ? ToolsInstallFailure::diskFull
                                                                   : ToolsInstallFailure::writeFailed);
}

} // namespace

std::variant<QString, ToolsInstallFailure> ToolsFolder::release(const QString& unpacked)
{
    const QFileInfoList entries =
        QDir(unpacked).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (entries.size() != 1 || !entries.front().isDir() || entries.front().isSymLink())
        return ToolsInstallFailure(ToolsInstallFailure::incomplete, QStringLiteral("scrcpy"));
    const QString folder = entries.front().absoluteFilePath();
    struct Expected {
        const char* name;
        bool executable;
    };
    for (const Expected& expected : {Expected{"scrcpy", true}, Expected{"scrcpy-server", false},
                                     Expected{"adb", true}}) {
        const QFileInfo file(folder + u'/' + QLatin1String(expected.name));
        if (!file.isFile() || file.isSymLink() || (expected.executable && !file.isExecutable()))
            return ToolsInstallFailure(ToolsInstallFailure::incomplete,
                                       QLatin1String(expected.name));
    }
    return folder;
}

std::optional<ToolsInstallFailure> ToolsFolder::moveIntoPlace(const QString& folder,
                                                             const QString& target)
{
    const QByteArray from = QFile::encodeName(folder);
    const QByteArray to = QFile::encodeName(target);
    // The new files reach the disk before the name points at them.
    const int descriptor = ::open(from.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return failureOf(errno);
    const int synced = ::syncfs(descriptor);
    const int syncError = errno;
    ::close(descriptor);
    if (synced != 0)
        return failureOf(syncError);
    const bool exists = QFileInfo(target).exists() || QFileInfo(target).isSymLink();
    const int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                  exists ? RENAME_EXCHANGE : RENAME_NOREPLACE);
    if (moved != 0)
        return failureOf(errno);
    return std::nullopt;
}

} // namespace lumatra
