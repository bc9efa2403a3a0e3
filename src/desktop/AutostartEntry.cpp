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
    // An empty or cut-off file (a disk that filled up) starts nothing.
    bool group = false;
    bool exec = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry == "Hidden=true" || entry == "X-GNOME-Autostart-enabled=false")
            return false;
        group = group || entry == "[Desktop Entry]";
        exec = exec || (group && entry.startsWith("Exec=") && entry.size() > 5);
    }
    return exec;
}

bool AutostartEntry::setEnabled(bool on)
{
    problem_.reset();
    if (!on) {
        if (QFile::remove(path_) || !QFileInfo::exists(path_))
            return true;
        problem_ = WriteProblem::of(path_);
        qCWarning(lcDesktop, "Could not remove the autostart entry %s: %s", qUtf8Printable(path_),
                  WriteProblem::describe(*problem_));
        return false;
    }
    const auto entry = text(executable_);
    if (!entry) {
        problem_ = WriteProblem::failed;
        qCWarning(lcDesktop, "Could not write the autostart entry %s: the program's path holds a "
                  "character a desktop entry cannot carry", qUtf8Printable(path_));
        return false;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    const QByteArray bytes = entry->toUtf8();
    bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                   file.commit();
    // What the session will read is what counts.
    if (written) {
        QFile check(path_);
        written = check.open(QIODevice::ReadOnly) && check.readAll() == bytes;
    }
    if (written)
        return true;
    problem_ = WriteProblem::of(path_);
    qCWarning(lcDesktop, "Could not write the autostart entry %s: %s (%s)", qUtf8Printable(path_),
              WriteProblem::describe(*problem_), qUtf8Printable(file.errorString()));
    return false;
}

std::optional<QString> AutostartEntry::text(const QString& executable)
{
    const auto word = execWord(executable);
    if (!word)
        return std::nullopt;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Lumatra\n"
                          "Comment=Show and control your Android phone over Wi-Fi\n"
                          "Exec=%1\n"
                          "Icon=lumatra\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*word);
}

std::optional<QString> AutostartEntry::execWord(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    bool quote = false;
    QString word;
    for (const QChar c : program) {
        // A string value holds no control character but the three it can
        // write as escapes.
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0x7f)
            return std::nullopt;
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
    // Then the rules of every string value: a backslash is written twice,
    // a line break or tab as its escape (raw, a newline would end the line
    // and start a key of its own), and a percent sign would start a field code.
    word.replace(u'\\', QStringLiteral("\\\\"));
    word.replace(u'\n', QStringLiteral("\\n"));
    word.replace(u'\t', QStringLiteral("\\t"));
    word.replace(u'\r', QStringLiteral("\\r"));
    word.replace(u'%', QStringLiteral("%%"));
    return word;
}

} // namespace lumatra
