#include "desktop/AutostartEntry.h"

#include <QFile>
#include <QProcess>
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
        // A raw line break would end the Exec line and start a key of its own.
        {"/opt/a\nHidden=true\n/lumatra", R"("/opt/a\nHidden=true\n/lumatra")"},
        {"/opt/tab\there/lumatra", R"("/opt/tab\there/lumatra")"},
        {"/opt/cr\rhere/lumatra", R"("/opt/cr\rhere/lumatra")"},
        {"/opt/bell\a/lumatra", "none"},
        {"/opt/del\x7f/lumatra", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(AutostartEntry::execWord(QString::fromUtf8(c.program))
                      .value_or(QStringLiteral("none"))
                      .toStdString(),
                  c.word);
    }
}

// GLib's own key-file reader and Exec splitting, as GNOME's and Xfce's
// sessions read the autostart folder (Gio's app info would also want the
// program to exist): the program comes back exactly, and nothing else does.
TEST(AutostartEntry, TheDesktopReadsBackExactlyTheProgram)
{
    // Debian's python3, which has python3-gi (the one first on PATH may not).
    const auto python = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"), arguments);
        const bool ended = process.waitForFinished(20000);
        return std::pair(ended && process.exitStatus() == QProcess::NormalExit
                             ? process.exitCode()
                             : -1,
                         process.readAllStandardOutput() + process.readAllStandardError());
    };
    if (python({"-c", "import gi; gi.require_version('GLib', '2.0')"}).first != 0)
        GTEST_SKIP() << "no python3-gi to read desktop entries with";
    QTemporaryDir home;
    const QStringList programs{
        QStringLiteral("/opt/new\nline/Exec=/bin/evil\n[Desktop Entry]\nX-Injected=1/lumatra"),
        QStringLiteral("/opt/My Apps/\"quoted\" $HOME `cmd` \\ 100% ;&|<>~*?#()/lumatra"),
        QStringLiteral("/opt/tab\tand\rcr/lumatra"),
        QStringLiteral("/opt/\u3131\u3134/lumatra"),
    };
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        const QString path = home.filePath(QStringLiteral("lumatra.desktop"));
        AutostartEntry entry(path, program);
        ASSERT_TRUE(entry.setEnabled(true));
        EXPECT_TRUE(entry.enabled());
        const auto [status, output] = python(
            {"-c",
             "import sys, gi\n"
             "gi.require_version('GLib', '2.0')\n"
             "from gi.repository import GLib\n"
             "keys = GLib.KeyFile()\n"
             "keys.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
             // The launcher's field codes: "%%" is a percent sign.
             "exec = keys.get_string('Desktop Entry', 'Exec').replace('%%', '%')\n"
             "ok, argv = GLib.shell_parse_argv(exec)\n"
             "sys.stdout.buffer.write(('\\0'.join(argv) + '\\0\\0' + ' '.join(keys.get_groups()[0]) "
             "+ '\\0' + ' '.join(keys.get_keys('Desktop Entry')[0])).encode())\n",
             path});
        ASSERT_EQ(status, 0) << output.toStdString();
        const QList<QByteArray> parts = output.split('\0');
        ASSERT_GE(parts.size(), 4);
        EXPECT_EQ(QString::fromUtf8(parts[0]).toStdString(), program.toStdString());
        EXPECT_TRUE(parts[1].isEmpty()) << "one argument only";
        EXPECT_EQ(parts[parts.size() - 2], "Desktop Entry");
        EXPECT_EQ(parts.last(),
                  "Type Name Comment Exec Icon Terminal X-GNOME-Autostart-enabled");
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
