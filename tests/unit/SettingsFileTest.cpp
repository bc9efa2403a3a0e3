// The settings file and the autostart entry on a disk that says no: a
// read-only one, a full one, and a settings file that does not parse.

#include "files/SettingsFile.h"
#include "desktop/AutostartEntry.h"
#include "support/base/LogCapture.h"
#include "support/base/QtPrinting.h"
#include "support/base/ScratchMount.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using testing::ScratchMount;

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the file holds for `key`, read from the bytes: QSettings would answer
// from the cache it shares with the file's other readers in this process.
QVariant onDisk(const QString& path, const QString& key)
{
    for (const QByteArray& line : contents(path).split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}

TEST(WriteProblem, ReadOnlyFirstThenNoSpace)
{
    using Facts = WriteProblem::Facts;
    const struct {
        const char* what;
        Facts facts;
        WriteProblem::Reason reason;
    } cases[] = {
        {"a read-only file system", {true, true, true, true, true}, WriteProblem::readOnly},
        {"read-only and full", {true, true, true, true, false}, WriteProblem::readOnly},
        {"a folder we may not write", {true, false, false, true, true}, WriteProblem::readOnly},
        {"a file we may not write", {true, false, true, false, true}, WriteProblem::readOnly},
        {"a full disk", {true, false, true, true, false}, WriteProblem::noSpace},
        {"no folder", {false, false, true, true, true}, WriteProblem::failed},
        {"nothing to tell", {}, WriteProblem::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WriteProblem::classify(c.facts), c.reason);
    }
}

class SettingsOnADisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = ScratchMount::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        disk_ = std::make_unique<ScratchMount>(64);
    }

    QString path() const { return disk_->filePath(QStringLiteral("Lumatra.conf")); }

    std::unique_ptr<ScratchMount> disk_;
};

// Every failed write is told once, with the file and the reason; the choice
// stays in force for this run and reaches the disk with the next write
// that works.
TEST_F(SettingsOnADisk, AChangeThatCannotBeSavedStaysInForceAndIsSavedLater)
{
    const struct {
        const char* what;
        std::function<void(ScratchMount&)> breakIt;
        std::function<void(ScratchMount&)> mendIt;
        WriteProblem::Reason reason;
        const char* logged;
    } cases[] = {
        {"a read-only folder", [](ScratchMount& d) { d.setReadOnly(true); },
         [](ScratchMount& d) { d.setReadOnly(false); }, WriteProblem::readOnly, "read-only"},
        {"a full disk", [](ScratchMount& d) { d.fill(); }, [](ScratchMount& d) { d.free(); },
         WriteProblem::noSpace, "no space left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        SettingsFile settings(path());
        int told = 0;
        settings.setChanged([&] { ++told; });
        ASSERT_TRUE(settings.setValue(QStringLiteral("interfaceLanguage"), QStringLiteral("en")));
        EXPECT_EQ(told, 0);

        c.breakIt(*disk_);
        testing::LogCapture log;
        EXPECT_FALSE(settings.setValue(QStringLiteral("interfaceLanguage"), QStringLiteral("ja")));
        EXPECT_EQ(settings.problem(), std::optional(c.reason));
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(settings.unsaved(QStringLiteral("interfaceLanguage")));
        EXPECT_EQ(settings.value(QStringLiteral("interfaceLanguage")), QVariant("ja"));
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("lumatra.connection"),
                                 QStringLiteral("Could not save the settings to %1: %2")
                                     .arg(path(), QLatin1String(c.logged))));
        EXPECT_EQ(onDisk(path(), QStringLiteral("interfaceLanguage")), QVariant("en"));
        EXPECT_FALSE(settings.write({{QStringLiteral("alwaysOnTop"), true}}));
        EXPECT_EQ(told, 1) << "the same problem is told once";

        c.mendIt(*disk_);
        EXPECT_TRUE(settings.setValue(QStringLiteral("forwardAudio"), true));
        EXPECT_EQ(settings.problem(), std::nullopt);
        EXPECT_EQ(told, 2);
        EXPECT_FALSE(settings.unsaved(QStringLiteral("interfaceLanguage")));
        EXPECT_EQ(onDisk(path(), QStringLiteral("interfaceLanguage")), QVariant("ja"));
        EXPECT_EQ(onDisk(path(), QStringLiteral("alwaysOnTop")).toString(), "true");
        EXPECT_EQ(onDisk(path(), QStringLiteral("forwardAudio")).toString(), "true");
    }
}

// A file that does not parse is kept, byte for byte, before anything is
// written; an older one set aside is kept too.
TEST(SettingsFile, AFileThatDoesNotParseIsKeptAside)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Lumatra.conf"));
    const QByteArray junk("\x01\xff junk before the keys\n[General]\nlastDeviceModel=Pixel 8\n");
    for (const char* aside : {"Lumatra.conf.bad", "Lumatra.conf.bad.2"}) {
        SCOPED_TRACE(aside);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
        file.close();
        testing::LogCapture log;
        SettingsFile settings(path);
        const QString kept = folder.filePath(QLatin1String(aside));
        EXPECT_EQ(settings.setAside(), std::optional(kept));
        EXPECT_EQ(contents(kept), junk);
        EXPECT_FALSE(QFile::exists(path)) << "nothing written yet";
        EXPECT_FALSE(settings.value(QStringLiteral("lastDeviceModel")).isValid());
        EXPECT_TRUE(log.contains(
            QtWarningMsg, QStringLiteral("lumatra.connection"),
            QStringLiteral("The settings file %1 could not be read; kept as %2").arg(path, kept)));
        EXPECT_TRUE(settings.setValue(QStringLiteral("interfaceLanguage"), QStringLiteral("ko")));
        EXPECT_EQ(onDisk(path, QStringLiteral("interfaceLanguage")), QVariant("ko"));
    }
}

// Where it cannot even be moved, it is left alone: nothing is written over it.
TEST_F(SettingsOnADisk, AFileThatDoesNotParseNorMoveIsLeftAlone)
{
    const QByteArray junk("\x01\xff junk\n[General]\nlastDeviceModel=Pixel 8\n");
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(junk);
    file.close();
    disk_->setReadOnly(true);
    SettingsFile settings(path());
    EXPECT_TRUE(settings.keptUnreadable());
    EXPECT_FALSE(settings.setValue(QStringLiteral("interfaceLanguage"), QStringLiteral("ko")));
    EXPECT_EQ(settings.value(QStringLiteral("interfaceLanguage")), QVariant("ko"));
    disk_->setReadOnly(false);
    EXPECT_FALSE(settings.setValue(QStringLiteral("alwaysOnTop"), true));
    EXPECT_EQ(contents(path()), junk);
}

// "Start at Login" on a disk that says no: the entry is not there, the
// reason is known, and the choice reads as what the file really is.
TEST_F(SettingsOnADisk, AnAutostartEntryThatCannotBeWrittenReadsAsOff)
{
    const QString entryPath = disk_->filePath(QStringLiteral("autostart/lumatra.desktop"));
    AutostartEntry entry(entryPath, QStringLiteral("/usr/bin/lumatra"));
    disk_->fill();
    EXPECT_FALSE(entry.setEnabled(true));
    EXPECT_EQ(entry.problem(), std::optional(WriteProblem::noSpace));
    EXPECT_FALSE(entry.enabled());

    disk_->free();
    ASSERT_TRUE(entry.setEnabled(true));
    EXPECT_EQ(entry.problem(), std::nullopt);
    disk_->setReadOnly(true);
    EXPECT_FALSE(entry.setEnabled(false));
    EXPECT_EQ(entry.problem(), std::optional(WriteProblem::readOnly));
    EXPECT_TRUE(entry.enabled()) << "still there, so still on";
}

TEST(AutostartEntryFile, AnEmptyOrCutOffEntryStartsNothing)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("lumatra.desktop"));
    for (const QByteArray& text :
         {QByteArray(), QByteArray("[Desktop Entry]\nType=Application\nName=Lumatra\n"),
          QByteArray("Exec=lumatra\n"), QByteArray("[Desktop Entry]\nExec=\n")}) {
        SCOPED_TRACE(text.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_FALSE(AutostartEntry(path, QStringLiteral("lumatra")).enabled());
    }
}

} // namespace
} // namespace lumatra
