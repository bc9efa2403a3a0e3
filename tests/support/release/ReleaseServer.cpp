#include "ReleaseServer.h"

#include "support/base/EventLoopWait.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/ToolEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace lumatra::testing {

namespace {

using namespace std::chrono_literals;

const QString python = QStringLiteral("/usr/bin/python3");
const QString script = QStringLiteral(LUMATRA_RELEASE_SERVER);

bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                            QFile::ExeOther);
    return true;
}

// Platform-tools 36's version lines; "pair" answers as a successful pairing.
QByteArray adbScript()
{
    return QStringLiteral("#!/bin/sh\n"
                          "if [ \"$1\" = version ]; then\n"
                          "  printf 'Android Debug Bridge version 1.0.41\\nVersion 36.0.0-13206524\\n'\n"
                          "  printf 'Installed as %s\\n' \"$0\"; exit 0\n"
                          "fi\n"
                          "if [ \"$1\" = pair ]; then\n"
                          "  printf 'Successfully paired to %s [guid=adb-FAKE-1]\\n' \"$2\"; exit 0\n"
                          "fi\n"
                          "exec '%1' \"$@\"\n")
        .arg(QStringLiteral(LUMATRA_REAL_ADB))
        .toUtf8();
}

} // namespace

ReleaseServer::ReleaseServer()
{
    QDir(dir_.path()).mkpath(QStringLiteral("served"));
    const QString portFile = dir_.filePath(QStringLiteral("port"));
    const QStringList arguments{script, QStringLiteral("serve"),
                                dir_.filePath(QStringLiteral("served")), portFile};
    server_ = std::make_unique<ChildProcess>(
        ChildProcess::Launch{python, arguments, processEnvironment()});
    if (!waitUntil([&] { return QFile::exists(portFile) || !server_->isRunning(); }, 20s) ||
        !QFile::exists(portFile)) {
        ADD_FAILURE() << "the release server did not start";
        server_.reset();
        return;
    }
    QFile file(portFile);
    file.open(QIODevice::ReadOnly);
    port_ = quint16(file.readAll().trimmed().toUInt());
}

ReleaseServer::~ReleaseServer() = default;

QString ReleaseServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path);
}

QString ReleaseServer::records() const
{
    return dir_.filePath(QStringLiteral("scrcpy.record.jsonl"));
}

QString ReleaseServer::addRelease(const QString& name, const Contents& contents)
{
    const QString source = dir_.filePath(QStringLiteral("source-") + name);
    const QString folder = source + QStringLiteral("/scrcpy-linux-x86_64-v3.3.4");
    QDir(source).removeRecursively();
    QDir().mkpath(folder);
    const QJsonObject scrcpy{
        {QStringLiteral("record"), records()},
        {QStringLiteral("rules"),
         QJsonArray{QJsonObject{
             {QStringLiteral("match"), QJsonArray{QStringLiteral("--version")}},
             {QStringLiteral("stdout"),
              QStringLiteral("scrcpy 3.3.4 <https://github.com/Genymobile/scrcpy>\n")}}}},
        {QStringLiteral("default"),
         QJsonObject{{QStringLiteral("hang"), true}, {QStringLiteral("exitOnTerm"), 0}}}};
    QFile fake(QStringLiteral(LUMATRA_FAKE_TOOL));
    bool written = fake.open(QIODevice::ReadOnly) &&
                   writeFile(folder + QStringLiteral("/scrcpy"), fake.readAll(), true) &&
                   writeFile(folder + QStringLiteral("/scrcpy.json"),
                             QJsonDocument(scrcpy).toJson()) &&
                   writeFile(folder + QStringLiteral("/scrcpy-server"),
                             contents.marker.toUtf8() + '\n') &&
                   writeFile(folder + QStringLiteral("/scrcpy.1"), ".TH SCRCPY 1\n");
    if (contents.withAdb)
        written = written && writeFile(folder + QStringLiteral("/adb"), adbScript(), true);
    QByteArray padding(contents.padding, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(padding.data()),
                                          padding.size() / 4);
    written = written && writeFile(folder + QStringLiteral("/icon.png"), padding);
    EXPECT_TRUE(written) << "cannot lay out the release " << name.toStdString();

    const QString archive = dir_.filePath(QStringLiteral("served/") + name);
    QStringList arguments{script, QStringLiteral("pack"), source, archive};
    if (!contents.escaping.isEmpty())
        arguments << QStringLiteral("--escape") << contents.escaping;
    const auto packed = runToEnd(
        CommandExecution::run(python, arguments, processEnvironment(), std::nullopt, 30s), 40s);
    EXPECT_TRUE(packed && packed->succeeded() && packed->get().status == 0)
        << "cannot pack the release " << name.toStdString();
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

} // namespace lumatra::testing
