#include "desktop/AutostartEntry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(AutostartEntry, QuotesTheProgramAsDesktopEntriesRequire)
{
    const struct {
        const char* program;
        const char* word;
    } cases[] = {
        {"/usr/bin/lumatra", "/usr/bin/lumatra"},
        {"/home/me/My Apps/lumatra", R"("/home/me/My Apps/lumatra")"},
        {"/opt/a$b/lumatra", R"("/opt/a\\$b/lumatra")"},
        {"/opt/say\"hi\"/lumatra", R"("/opt/say\\"hi\\"/lumatra")"},
        {"/opt/back\\slash/lumatra", R"("/opt/back\\\\slash/lumatra")"},
        {"/opt/100%/lumatra", "/opt/100%%/lumatra"},
        {"/opt/it's/lumatra", R"("/opt/it's/lumatra")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(AutostartEntry::execWord(QString::fromUtf8(c.program)).toStdString(), c.word);
    }
}

TEST(AutostartEntry, TheFileIsTheChoice)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("config/autostart/lumatra.desktop"));
    AutostartEntry entry(path, QStringLiteral("/opt/Lumatra apps/bin/lumatra"));
    EXPECT_FALSE(entry.enabled());
    EXPECT_TRUE(entry.setEnabled(false)); // nothing to remove is fine

    ASSERT_TRUE(entry.setEnabled(true));
    EXPECT_TRUE(entry.enabled());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nExec=\"/opt/Lumatra apps/bin/lumatra\"\n"));
    file.close();

    ASSERT_TRUE(entry.setEnabled(false));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(entry.enabled());
}

TEST(AutostartEntry, AnEntryTheDesktopSwitchedOffCountsAsOff)
{
    QTemporaryDir home;
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        SCOPED_TRACE(line);
        const QString path = home.filePath(QStringLiteral("lumatra.desktop"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nExec=lumatra\n") + line + "\n");
        file.close();
        EXPECT_FALSE(AutostartEntry(path, QStringLiteral("lumatra")).enabled());
    }
}

TEST(AutostartEntry, ReportsAnEntryItCannotWrite)
{
    QTemporaryDir home;
    // A file where the folder should be.
    QFile blocker(home.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AutostartEntry entry(home.filePath(QStringLiteral("autostart/lumatra.desktop")),
                         QStringLiteral("lumatra"));
    EXPECT_FALSE(entry.setEnabled(true));
    EXPECT_FALSE(entry.enabled());
}

} // namespace
} // namespace lumatra
