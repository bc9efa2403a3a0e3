#include "desktop/LaunchFlags.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

QString manPage()
{
    QFile file(QStringLiteral(LUMATRA_SOURCE_DIR "/packaging/lumatra.1"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// What `--help` lists is what the page documents, and the sections a reader
// looks for are there.
TEST(ManPage, DocumentsEveryFlagAndTheSectionsUsersLookFor)
{
    const QString page = manPage();
    const QRegularExpression flag(QStringLiteral("--[a-z-]+"));
    QStringList flags;
    for (const auto& match : flag.globalMatch(LaunchFlags::usage()))
        flags << match.captured();
    flags.removeDuplicates();
    ASSERT_GE(flags.size(), 6);
    for (QString name : flags) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(
            page.contains(QStringLiteral(".B ") + name.replace(u'-', QStringLiteral("\\-"))));
    }
    for (const char* section : {".SH EXIT STATUS", ".SH FILES", ".SH SEE ALSO"})
        EXPECT_TRUE(page.contains(QLatin1String(section))) << section;
    for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n"})
        EXPECT_TRUE(page.contains(QLatin1String(status))) << status;
    for (const char* file : {"Lumatra.conf", "autostart/lumatra.desktop", "journalctl"})
        EXPECT_TRUE(page.contains(QLatin1String(file))) << file;
    // The shortcut's flag closes too.
    EXPECT_TRUE(page.contains(QStringLiteral("or close the mirror")));
}

} // namespace
} // namespace lumatra
