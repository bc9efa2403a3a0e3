// Getting the tools through the controller: the real download helper against
// a release server on loopback, into a tools folder of the test's own, and
// the mirror that runs the tools it installed.

#include "controller/MirrorModel.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/PhoneConnection.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/process/AppFolder.h"
#include "support/release/ReleaseServer.h"
#include "tools/adb/ADBTools.h"
#include "tools/install/ToolsInstallation.h"
#include "tools/process/LoopbackPort.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

const char* const adb29 = "Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n";

class ToolsDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running());
        // An installed Lumatra with Debian 12's adb and no scrcpy.
        folder.useFake(QStringLiteral("adb"), testing::prints(adb29));
        folder.remove(QStringLiteral("scrcpy"));
        QFile::remove(folder.toolPath(QStringLiteral("scrcpy-server")));
        data = folder.home() + QStringLiteral("/data");
        userTools = data + QStringLiteral("/Lumatra/tools");
    }

    void TearDown() override
    {
        if (model)
            model->shutdown();
        model.reset();
        EXPECT_TRUE(waitUntil([&] { return folder.toolProcesses().isEmpty(); }, 10s))
            << "a tool outlived the test";
    }

    // A controller that downloads `url`, expecting `sha256`.
    MirrorModel& controller(const QString& url, const QString& sha256)
    {
        if (model)
            model->shutdown();
        model.reset();
        auto tools = std::make_unique<ADBTools>(folder.path(), nullptr, Clock::system(),
                                                folder.environment(), userTools);
        adb = tools.get();
        MirrorModel::Setup setup;
        setup.tools = std::move(tools);
        setup.settingsPath = settings.filePath(QStringLiteral("Lumatra.conf"));
        setup.systemLanguages = QStringList{QStringLiteral("en")};
        setup.bundle = ResourceBundle{QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}};
        setup.toolsHelper = ToolsInstallation::helper(QStringLiteral(LUMATRA_FOLDER));
        setup.userTools = userTools;
        ToolsRelease release = ToolsRelease::scrcpy();
        release.url = url;
        release.sha256 = sha256;
        setup.toolsRelease = release;
        model = std::make_unique<MirrorModel>(std::move(setup));
        return *model;
    }

    // Runs one download to its end; the failure's line, empty on success.
    QString download(MirrorModel& m)
    {
        m.downloadTools();
        EXPECT_TRUE(m.toolsDownloadRunning());
        EXPECT_TRUE(waitUntil([&] { return !m.toolsDownloadRunning(); }, 60s));
        return m.toolsDownloadFailureText();
    }

    // Every file below the user's data folder with a digest of its content:
    // what a failed download must leave as it was.
    QMap<QString, QByteArray> dataFolder() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            files.insert(path.mid(data.size()),
                         it.fileInfo().isFile() && file.open(QIODevice::ReadOnly)
                             ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                             : QByteArray("folder"));
        }
        return files;
    }

    QString serverFileText() const
    {
        QFile file(userTools + QStringLiteral("/scrcpy-server"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : QString();
    }

    testing::ReleaseServer server;
    testing::AppFolder folder;
    QTemporaryDir settings;
    QString data;
    QString userTools;
    ADBTools* adb = nullptr;
    std::unique_ptr<MirrorModel> model;
};

TEST_F(ToolsDownload, TheNextMirrorRunsTheInstalledTools)
{
    MirrorModel& m = controller(server.url("release.tar.gz"), server.addRelease("release.tar.gz"));
    m.checkTools();
    ASSERT_TRUE(waitUntil([&] { return m.toolsReport().has_value(); }, 20s));
    EXPECT_EQ(m.status().key(), "error.tools");
    EXPECT_TRUE(m.toolsDownloadOffered());

    EXPECT_EQ(download(m), "");
    ASSERT_TRUE(waitUntil([&] { return m.toolsReport()->place == ToolsPlace::Kind::user; }, 20s))
        << "the check runs again once the tools are in place";
    EXPECT_TRUE(m.toolsReport()->complete()) << m.toolsReportLines().join('\n').toStdString();
    EXPECT_EQ(m.toolsReport()->adb.version, (ToolVersion{36, 0, 0}));
    EXPECT_TRUE(m.pairingAvailable());
    EXPECT_EQ(m.status().key(), "status.first_connection") << "the finding has cleared";
    EXPECT_FALSE(m.toolsDownloadOffered());
    EXPECT_EQ(m.toolsReportLines().back(), "Tools in use: your tools folder, " + userTools + ".");
    EXPECT_EQ(QDir(data + "/Lumatra").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".tools.lock", "tools"}))
        << "nothing but the tools is left beside them";

    // The mirror: the installed scrcpy, with the installed adb and server file.
    testing::FakePhone phone;
    phone.start();
    const auto connected = testing::runToEnd(testing::connectPhone(*adb, phone.address()), 30s);
    ASSERT_TRUE(connected && connected->get());
    m.session().launch({phone.address(), testing::fakePhone::model}, false);
    // The mirror's run is recorded once it started; the check's ran "--version".
    QJsonObject run;
    ASSERT_TRUE(waitUntil([&] {
        QFile records(server.records());
        if (!records.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : records.readAll().split('\n')) {
            const QJsonObject each = QJsonDocument::fromJson(line).object();
            if (each.value("argv").toArray().contains(QJsonValue("--serial")))
                run = each;
        }
        return !run.isEmpty();
    }, 20s));
    EXPECT_EQ(run.value("program").toString(), userTools + "/scrcpy");
    const QJsonObject environment = run.value("env").toObject();
    EXPECT_EQ(environment.value("ADB").toString(), userTools + "/adb");
    EXPECT_EQ(environment.value("SCRCPY_SERVER_PATH").toString(), userTools + "/scrcpy-server");
    m.closeMirror();
    EXPECT_TRUE(waitUntil([&] { return !m.mirroring(); }, 10s));
}

TEST_F(ToolsDownload, AFailureLeavesTheToolsAsTheyWereAndSaysWhatToTry)
{
    // A first download, so each failure has tools to keep.
    ASSERT_EQ(download(controller(server.url("first.tar.gz"), server.addRelease("first.tar.gz"))), "");
    ASSERT_EQ(serverFileText(), "first");
    const QString second = server.addRelease("second.tar.gz", {.marker = "second", .padding = 0, .escaping = {}, .withAdb = true});
    const QString escaping = server.addRelease("escaping.tar.gz", {.marker = "first", .padding = 0, .escaping = "../escaped", .withAdb = true});
    const QString noAdb = server.addRelease("no-adb.tar.gz", {.marker = "first", .padding = 0, .escaping = {}, .withAdb = false});
    const quint16 closed = freeLoopbackPort().value_or(1);
    const struct {
        const char* label;
        QString url, sha256;
        const char* line;
    } cases[] = {
        {"a checksum that differs", server.url("second.tar.gz"), QString(64, u'0'),
         "The download is not the published scrcpy release (its checksum differs), so nothing "
         "was installed. Try again later."},
        {"a body cut short", server.url("truncated/second.tar.gz"), second,
         "The download ended early. Try again."},
        {"404", server.url("missing.tar.gz"), second,
         "The download server answered with error 404. Try again later."},
        {"a refused connection", QStringLiteral("http://127.0.0.1:%1/second.tar.gz").arg(closed),
         second,
         "The download server refused the connection. Try again later, or check the proxy "
         "settings."},
        {"a redirect loop", server.url("loop"), second,
         "The download server kept redirecting the request. Try again later."},
        {"a member that escapes", server.url("escaping.tar.gz"), escaping,
         "The download holds a file that would land outside its folder (../escaped), so "
         "nothing was installed."},
        {"no adb in the release", server.url("no-adb.tar.gz"), noAdb,
         "The download lacks adb, so nothing was installed. Try again later."},
    };
    const auto before = dataFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MirrorModel& m = controller(c.url, c.sha256);
        EXPECT_EQ(download(m), c.line);
        EXPECT_EQ(dataFolder(), before);
        EXPECT_FALSE(QFile::exists(data + "/Lumatra/escaped"));
        EXPECT_FALSE(QFile::exists(data + "/escaped"));
    }

    // A second download over the first replaces it whole.
    EXPECT_EQ(download(controller(server.url("second.tar.gz"), second)), "");
    EXPECT_EQ(serverFileText(), "second");
    EXPECT_EQ(QDir(data + "/Lumatra").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".tools.lock", "tools"}));
}

TEST_F(ToolsDownload, CancelHalfWayKeepsWhatWasThere)
{
    ASSERT_EQ(download(controller(server.url("first.tar.gz"), server.addRelease("first.tar.gz"))), "");
    const auto before = dataFolder();
    // Large enough that half of it is more than one progress step.
    const QString big = server.addRelease("big.tar.gz", {.marker = "big", .padding = 2 << 20, .escaping = {}, .withAdb = true});
    MirrorModel& m = controller(server.url("stall/big.tar.gz"), big);
    m.downloadTools();
    ASSERT_TRUE(waitUntil([&] {
        return m.toolsDownloadProgress() && m.toolsDownloadProgress()->received > 0;
    }, 30s));
    EXPECT_GT(m.toolsDownloadProgress()->total, m.toolsDownloadProgress()->received);
    EXPECT_FALSE(m.toolsDownloadText().isEmpty());
    m.cancelToolsDownload();
    ASSERT_TRUE(waitUntil([&] { return !m.toolsDownloadRunning(); }, 10s))
        << "the helper ends on SIGTERM";
    EXPECT_EQ(m.toolsDownloadFailureText(), "") << "a cancel is not a failure";
    EXPECT_FALSE(m.toolsDownloadProgress());
    EXPECT_EQ(dataFolder(), before);
    EXPECT_EQ(serverFileText(), "first");
}

TEST_F(ToolsDownload, AFullDiskLeavesNothingBehind)
{
    // A small tmpfs as the data folder, in a mount namespace of this test's
    // process alone (each test runs in a process of its own).
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot make a mount namespace (needs root): " << std::strerror(errno);
    QDir().mkpath(data);
    if (::mount("tmpfs", QFile::encodeName(data).constData(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    const QString big = server.addRelease("big.tar.gz", {.marker = "big", .padding = 2 << 20, .escaping = {}, .withAdb = true});
    EXPECT_EQ(download(controller(server.url("big.tar.gz"), big)),
              "There is not enough free disk space for the tools (about 40 MB). Free some space "
              "and try again.");
    EXPECT_EQ(QDir(data + "/Lumatra").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".tools.lock"});
    ::umount2(QFile::encodeName(data).constData(), MNT_DETACH);
}

} // namespace
} // namespace lumatra
