#include "AutostartEntry.h"

#include "DesktopLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace lumatra {

AutostartEntry::AutostartEntry(QString path, QString executable)
    : path_(std::move(path)), executable_(std::move(executable))
{
}

QString AutostartEntry::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/lumatra.desktop");
}

QString AutostartEntry::currentExecutable()
{
    return QCoreApplication::applicationFilePath();
}

bool AutostartEntry::enabled() const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry == "Hidden=true" || entry == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

bool AutostartEntry::setEnabled(bool on)
{
    if (!on) {
        if (QFile::remove(path_) || !QFileInfo::exists(path_))
            return true;
        qCWarning(lcDesktop, "Could not remove the autostart entry %s", qUtf8Printable(path_));
        return false;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (file.open(QIODevice::WriteOnly) && file.write(text(executable_).toUtf8()) >= 0 &&
        file.commit())
        return true;
    qCWarning(lcDesktop, "Could not write the autostart entry %s: %s", qUtf8Printable(path_),
              qUtf8Printable(file.errorString()));
    return false;
}

QString AutostartEntry::text(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Lumatra\n"
                          "Comment=Show and control your Android phone over Wi-Fi\n"
                          "Exec=%1\n"
                          "Icon=lumatra\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execWord(executable));
}

QString AutostartEntry::execWord(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    QString word;
    for (const QChar c : program) {
        if (reserved.contains(c))
            quote = true;
        // Inside quotes these four take a backslash.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            word += u'\\';
        word += c;
    }
    if (quote)
        word = u'"' + word + u'"';
    else
        word = program;
    // Then the rules of every string value: a backslash is written twice, and
    // a percent sign would start a field code.
    word.replace(u'\\', QStringLiteral("\\\\"));
    word.replace(u'%', QStringLiteral("%%"));
    return word;
}

} // namespace lumatra
