#include "support/base/EventLoopWait.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/ToolEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

// The lines configuring prints about the tools it would bundle, for tools
// that are stand-ins written by the test.
class BundledToolChecks : public ::testing::Test {
protected:
    // An executable script printing `output` as `adb version` would.
    QString fakeAdb(const QByteArray& output)
    {
        const QString path = dir_.filePath(QStringLiteral("adb-%1").arg(++fakes_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '" + output + "'\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString existingFile()
    {
        const QString path = dir_.filePath(QStringLiteral("tool"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QStringList warnings(const QString& adb, const QString& scrcpy, const QString& server)
    {
        const QStringList arguments{
            QStringLiteral("-DLUMATRA_ADB=") + adb, QStringLiteral("-DLUMATRA_SCRCPY=") + scrcpy,
            QStringLiteral("-DLUMATRA_SCRCPY_SERVER=") + server, QStringLiteral("-P"),
            QStringLiteral(LUMATRA_SOURCE_DIR "/cmake/BundledToolChecks.cmake")};
        auto outcome = testing::runToEnd(CommandExecution::run(QStringLiteral(LUMATRA_CMAKE),
                                                               arguments, processEnvironment(),
                                                               std::nullopt, 30s),
                                         40s);
        EXPECT_TRUE(outcome && outcome->succeeded());
        if (!outcome || !outcome->succeeded())
            return {QStringLiteral("cmake did not finish")};
        const CommandResult result = outcome->get();
        EXPECT_EQ(result.status, 0) << result.output.toStdString();
        return result.output.split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir_;
    int fakes_ = 0;
};

TEST_F(BundledToolChecks, OneWarningLineForEachToolThatIsMissingOrTooOld)
{
    const QByteArray adb29 = "Android Debug Bridge version 1.0.41\\nVersion 29.0.6-debian\\n"
                             "Installed as /usr/lib/android-sdk/platform-tools/adb\\n";
    const QByteArray adb35 = "Android Debug Bridge version 1.0.41\\nVersion 35.0.2-12147458\\n";
    const QString tool = existingFile();
    struct Case {
        const char* label;
        QString adb, scrcpy, server;
        QStringList starts; // of each line, in order
    };
    const Case cases[] = {
        {"everything there, adb 35", fakeAdb(adb35), tool, tool, {}},
        {"adb 29", fakeAdb(adb29), tool, tool,
         {"Lumatra warning: " + dir_.filePath("adb-2") + " is adb 29.0.6, older than 30"}},
        {"no scrcpy and no server", fakeAdb(adb35), "LUMATRA_SCRCPY-NOTFOUND", "",
         {"Lumatra warning: scrcpy not found", "Lumatra warning: scrcpy-server not found"}},
        {"no adb", "", tool, tool, {"Lumatra warning: adb not found"}},
        {"not an adb", fakeAdb("hello\\n"), tool, tool, {"Lumatra warning: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList lines = warnings(c.adb, c.scrcpy, c.server);
        ASSERT_EQ(lines.size(), c.starts.size()) << lines.join(u'\n').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.starts[i])) << lines[i].toStdString();
    }
}

} // namespace
} // namespace lumatra
