#include "AppInstallation.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

namespace lumatra {

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // os-release is a few hundred bytes; a bound keeps a strange file harmless.
    return QString::fromUtf8(file.read(64 * 1024));
}

// A value as os-release writes it: bare, or in double or single quotes.
QString unquoted(QString value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

AppInstallation AppInstallation::of(const QString& folder)
{
    const bool buildTree = QFileInfo::exists(folder + QStringLiteral("/../CMakeCache.txt"));
    QString release = readAll(QStringLiteral("/etc/os-release"));
    if (release.isEmpty())
        release = readAll(QStringLiteral("/usr/lib/os-release"));
    return from(buildTree, release, QSysInfo::currentCpuArchitecture());
}

AppInstallation AppInstallation::from(bool buildTree, const QString& osRelease,
                                      const QString& architecture)
{
    AppInstallation installation;
    installation.kind = buildTree ? Kind::buildTree : Kind::package;
    installation.architecture = architecture;
    for (const QString& line : osRelease.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString name = line.left(equals).trimmed();
        const QString value = unquoted(line.mid(equals + 1).trimmed());
        if (name == QLatin1String("ID"))
            installation.systemId = value;
        else if (name == QLatin1String("VERSION_ID"))
            installation.systemVersion = value;
        else if (name == QLatin1String("VERSION_CODENAME"))
            installation.systemCodename = value;
    }
    return installation;
}

} // namespace lumatra
