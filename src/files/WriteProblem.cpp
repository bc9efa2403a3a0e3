#include "WriteProblem.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

namespace lumatra {

WriteProblem::Reason WriteProblem::classify(const Facts& facts)
{
    if (!facts.folderExists)
        return failed;
    if (facts.readOnlyFileSystem || !facts.folderWritable || !facts.fileWritable)
        return readOnly;
    if (!facts.spaceLeft)
        return noSpace;
    return failed;
}

WriteProblem::Facts WriteProblem::facts(const QString& file)
{
    Facts facts;
    const QByteArray path = QFile::encodeName(file);
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    struct statvfs system {};
    facts.folderExists = QFileInfo(QFileInfo(file).absolutePath()).isDir();
    if (!facts.folderExists)
        return facts;
    if (::statvfs(folder.constData(), &system) == 0) {
        facts.readOnlyFileSystem = (system.f_flag & ST_RDONLY) != 0;
        facts.spaceLeft = system.f_bavail > 0;
    }
    facts.folderWritable = ::access(folder.constData(), W_OK) == 0;
    facts.fileWritable = !QFileInfo::exists(file) || ::access(path.constData(), W_OK) == 0;
    return facts;
}

const char* WriteProblem::describe(Reason reason)
{
    switch (reason) {
    case readOnly:
        return "read-only";
    case noSpace:
        return "no space left";
    case failed:
        break;
    }
    return "write failed";
}

} // namespace lumatra
