#include "AppFolder.h"

#include "ProcessScan.h"

#include "tools/process/ToolEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <gtest/gtest.h>

namespace lumatra::testing {

namespace {

void replaceWithLink(const QString& target, const QString& link)
{
    QFile::remove(link);
    if (!QFile::link(target, link))
        ADD_FAILURE() << "cannot link " << qPrintable(link) << " to " << qPrintable(target);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Atomic, so a fake starting meanwhile reads the old or the new config.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        ADD_FAILURE() << "cannot write " << qPrintable(path);
}

} // namespace

AppFolder::AppFolder()
    : dir_(QDir::tempPath() + QStringLiteral("/lumatra-folder-XXXXXX"))
{
    if (!dir_.isValid()) {
        ADD_FAILURE() << "cannot create a temporary application folder";
        return;
    }
    QDir root(dir_.path());
    root.mkpath(QStringLiteral("libexec/lumatra"));
    root.mkpath(QStringLiteral("share/lumatra"));
    root.mkpath(QStringLiteral("home"));
    writeFile(toolPath(QStringLiteral("scrcpy-server")),
              QByteArrayLiteral("scrcpy-server payload\n"));
    useFake(QStringLiteral("adb"), {});
    useFake(QStringLiteral("scrcpy"), {});
}

QString AppFolder::path() const
{
    return dir_.path();
}

QString AppFolder::home() const
{
    return dir_.filePath(QStringLiteral("home"));
}

QList<pid_t> AppFolder::toolProcesses() const
{
    return processesWithEnvironment(QStringLiteral("HOME=") + home());
}

QString AppFolder::toolPath(const QString& tool) const
{
    if (tool == QLatin1String("scrcpy-server"))
        return dir_.filePath(QStringLiteral("share/lumatra/scrcpy-server"));
    return dir_.filePath(QStringLiteral("libexec/lumatra/") + tool);
}

QString AppFolder::recordPath(const QString& tool) const
{
    return dir_.filePath(tool + QStringLiteral(".record.jsonl"));
}

Environment AppFolder::environment() const
{
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    // The user's tools folder lies in this home too, never in the real one.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/data"));
    return environment;
}

void AppFolder::useRealAdb()
{
    const QString adb = toolPath(QStringLiteral("adb"));
    QFile::remove(adb + QStringLiteral(".json"));
    replaceWithLink(QStringLiteral(LUMATRA_REAL_ADB), adb);
}

std::optional<QString> AppFolder::realScrcpyUnavailable()
{
    if (QStringLiteral(LUMATRA_REAL_SCRCPY).isEmpty() ||
        !QFileInfo(QStringLiteral(LUMATRA_REAL_SCRCPY)).isExecutable())
        return QStringLiteral("needs the scrcpy 3.3.4 client, built from "
                              "../shared/third_party/scrcpy-3.3.4.tar.gz (not found there)");
    return std::nullopt;
}

bool AppFolder::useRealScrcpy()
{
    if (realScrcpyUnavailable())
        return false;
    const QString scrcpy = toolPath(QStringLiteral("scrcpy"));
    QFile::remove(scrcpy + QStringLiteral(".json"));
    replaceWithLink(QStringLiteral(LUMATRA_REAL_SCRCPY), scrcpy);
    return true;
}

void AppFolder::useRealAdbWithFakePairing(const QJsonObject& pairing,
                                          const QMap<QString, QJsonObject>& alsoFaked)
{
    const QString adb = toolPath(QStringLiteral("adb"));
    QMap<QString, QJsonObject> faked = alsoFaked;
    faked.insert(QStringLiteral("pair"), pairing);
    // The log line goes first, so even a run that fails at once is seen.
    QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n")
                         .arg(dir_.filePath(QStringLiteral("adb.argv")));
    for (auto it = faked.cbegin(); it != faked.cend(); ++it) {
        const QString tool = QStringLiteral("adb-") + it.key();
        useFake(tool, it.value());
        script += QStringLiteral("if [ \"$1\" = %1 ]; then exec '%2' \"$@\"; fi\n")
                      .arg(it.key(), toolPath(tool));
    }
    script += QStringLiteral("exec '%1' \"$@\"\n").arg(QStringLiteral(LUMATRA_REAL_ADB));
    QFile::remove(adb);
    QFile::remove(adb + QStringLiteral(".json"));
    writeFile(adb, script.toUtf8());
    QFile::setPermissions(adb, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList AppFolder::adbCommandLines() const
{
    QFile file(dir_.filePath(QStringLiteral("adb.argv")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void AppFolder::useFake(const QString& tool, const QJsonObject& behaviour)
{
    const bool isConfig = behaviour.contains(QLatin1String("rules")) ||
                          behaviour.contains(QLatin1String("default")) ||
                          behaviour.contains(QLatin1String("record"));
    QJsonObject config = isConfig ? behaviour : QJsonObject{{QStringLiteral("default"), behaviour}};
    if (!config.contains(QLatin1String("record")))
        config.insert(QStringLiteral("record"), recordPath(tool));
    const QString program = toolPath(tool);
    writeFile(program + QStringLiteral(".json"), QJsonDocument(config).toJson());
    replaceWithLink(QStringLiteral(LUMATRA_FAKE_TOOL), program);
}

QList<QJsonObject> AppFolder::records(const QString& tool) const
{
    QList<QJsonObject> records;
    QFile file(recordPath(tool));
    if (!file.open(QIODevice::ReadOnly))
        return records;
    QList<QByteArray> lines = file.readAll().split('\n');
    // What follows the last newline is empty or a line still being written.
    lines.removeLast();
    for (const QByteArray& line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            ADD_FAILURE() << "bad record line: " << line.constData();
        records.push_back(document.object());
    }
    return records;
}

QString AppFolder::optionValue(const QJsonObject& run, const QString& option)
{
    const QJsonArray argv = run.value(QLatin1String("argv")).toArray();
    const QString joined = option + u'=';
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString argument = argv[i].toString();
        if (argument == option && i + 1 < argv.size())
            return argv[i + 1].toString();
        if (argument.startsWith(joined))
            return argument.mid(joined.size());
    }
    return {};
}

QString AppFolder::installApplication()
{
    // A copy, not a link: the program finds its folder from its resolved path.
    QDir root(dir_.path());
    root.mkpath(QStringLiteral("bin"));
    const QString program = dir_.filePath(QStringLiteral("bin/lumatra"));
    if (!QFile::copy(QStringLiteral(LUMATRA_EXECUTABLE), program))
        ADD_FAILURE() << "cannot copy lumatra to " << qPrintable(program);
    // The download helper lies in the folder the copy takes as its own.
    replaceWithLink(QStringLiteral(LUMATRA_FOLDER "/libexec/lumatra/lumatra-get-tools"),
                    dir_.filePath(QStringLiteral("libexec/lumatra/lumatra-get-tools")));
    const QDir texts(QStringLiteral(LUMATRA_FOLDER "/share/lumatra"));
    for (const QString& name : texts.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
        if (name != QLatin1String("scrcpy-server"))
            replaceWithLink(texts.filePath(name),
                            dir_.filePath(QStringLiteral("share/lumatra/") + name));
    }
    return program;
}

void AppFolder::remove(const QString& tool)
{
    const QString program = toolPath(tool);
    QFile::remove(program);
    QFile::remove(program + QStringLiteral(".json"));
}

void AppFolder::makeNotExecutable(const QString& tool)
{
    // The tool may be a link to the shared fake: never change the original.
    const QString program = toolPath(tool);
    QFile::remove(program);
    writeFile(program, QByteArrayLiteral("#!/bin/sh\nexit 0\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                       QFile::ReadOther);
}

QJsonObject prints(const QString& output, int exit)
{
    return {{QStringLiteral("stdout"), output}, {QStringLiteral("exit"), exit}};
}

QJsonObject rule(const QStringList& match, QJsonObject behaviour)
{
    behaviour.insert(QStringLiteral("match"), QJsonArray::fromStringList(match));
    return behaviour;
}

} // namespace lumatra::testing
