/*
 * Takes a package through its whole life, each stage feeding the next: the single .deb that cpack
 * writes goes to lintian and dpkg-deb, and the program started last comes from the unpacked tree.
 * Package and tree share one temporary directory, removed when the test ends. ASSERT stops the
 * test where a later stage would lack its input, while EXPECT lets it go on, so one run can report
 * several faults.
 */
#include "support/base/EventLoopWait.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/ToolEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

CommandResult runTool(const QString& program, const QStringList& arguments,
                      std::chrono::seconds timeout = 300s)
{
    // The wait outlasts the command's own limit, so a slow tool ends by its own timeout first: a
    // 10 s limit is waited on for 20 s.
    auto outcome = testing::runToEnd(
        CommandExecution::run(program, arguments, processEnvironment(), std::nullopt, timeout),
        timeout + 10s);
    // ASSERT macros need a void function, so this throws, which gtest reports as a failure.
    if (!outcome)
        throw std::runtime_error("no outcome");
    return outcome->get();
}

// The .deb as a user installs it: built by cpack from this build tree,
// checked by lintian, unpacked into a scratch root and started.
TEST(Package, TheDebInstallsAnApplicationFolderThatRuns)
{
    const QString cpack = QStandardPaths::findExecutable(QStringLiteral("cpack"));
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (cpack.isEmpty() || lintian.isEmpty() || dpkgDeb.isEmpty())
        GTEST_SKIP() << "needs cpack, lintian and dpkg-deb (scripts/install-deps test)";

    QTemporaryDir work;
    const QStringList build{QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                            QStringLiteral(LUMATRA_BINARY_DIR "/CPackConfig.cmake"),
                            QStringLiteral("-B"), work.path()};
    const CommandResult packed = runTool(cpack, build);
    ASSERT_EQ(packed.status, 0) << packed.output.toStdString();
    // The wildcard leaves the rest of the name open. entryList gives bare names, hence filePath
    // below.
    const QStringList debs = QDir(work.path()).entryList({QStringLiteral("lumatra_*.deb")});
    ASSERT_EQ(debs.size(), 1) << packed.output.toStdString();
    const QString deb = work.filePath(debs.first());

    // Lintian's warnings alone leave the exit status at 0.
    const QStringList check{QStringLiteral("--fail-on"), QStringLiteral("error"), deb};
    const CommandResult checked = runTool(lintian, check);
    EXPECT_EQ(checked.status, 0) << checked.output.toStdString();

    const QString root = work.filePath(QStringLiteral("root"));
    // Plain extraction runs no maintainer scripts and needs no root rights.
    const QStringList unpack{QStringLiteral("-x"), deb, root};
    ASSERT_EQ(runTool(dpkgDeb, unpack).status, 0);
    for (const char* file : {"usr/bin/lumatra", "usr/share/lumatra/en/lumatra_en.qm",
                             "usr/share/lumatra/ko/Privacy.txt", "usr/share/lumatra/OpenSource",
                             "usr/share/applications/lumatra.desktop",
                             "usr/share/icons/hicolor/scalable/apps/lumatra.svg",
                             "usr/share/doc/lumatra/copyright"}) {
        EXPECT_TRUE(QFileInfo::exists(root + u'/' + QLatin1String(file))) << file;
    }
    // Debian's adb stays the package's own file: the folder links to it.
    const QFileInfo adb(root + QStringLiteral("/usr/libexec/lumatra/adb"));
    // absoluteFilePath does not resolve links, so only the configured path's own prefix decides.
    if (QFileInfo(QStringLiteral(LUMATRA_REAL_ADB)).absoluteFilePath().startsWith(QStringLiteral("/usr/lib/"))) {
        // isSymLink examines the link itself, so its target may be absent.
        EXPECT_TRUE(adb.isSymLink());
        EXPECT_FALSE(adb.symLinkTarget().isEmpty());
    }

    const QStringList version{QStringLiteral("--version")};
    const CommandResult started = runTool(root + QStringLiteral("/usr/bin/lumatra"), version, 10s);
    EXPECT_EQ(started.status, 0);
    EXPECT_TRUE(started.output.startsWith(QStringLiteral("lumatra "))) << started.output.toStdString();
}

} // namespace
} // namespace lumatra
