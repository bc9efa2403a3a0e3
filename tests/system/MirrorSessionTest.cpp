// The shipped program as a user runs it: a desktop session with a tray (Xvfb,
// a private session bus, the tray host stand-in), a home of its own, and an
// application folder with Debian's adb, the fake adb for what adb 29 lacks
// (pairing, mDNS services) and the fake scrcpy. Driven only from outside:
// the tray menu over dbusmenu, keys through xdotool, signals and relaunches.
//
// The status is read from the tray menu: the host's view of it is one bus
// call away and needs no accessibility bus.

#include "controller/RememberedPhoneStore.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/TestPatternVideo.h"
#include "support/base/EventLoopWait.h"
#include "support/desktop/Logind.h"
#include "support/desktop/TrayItem.h"
#include "support/desktop/TraySession.h"
#include "support/network/NetworkNamespace.h"
#include "support/process/AppFolder.h"
#include "support/process/AppHome.h"
#include "support/process/ProcessScan.h"
#include "tools/process/ChildProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
namespace fakePhone = testing::fakePhone;

using testing::fakePhone::guid;
const QString pairingAt = QStringLiteral("127.0.0.1:39999");
const QString code = QStringLiteral("482916");

class MirrorSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = testing::TraySession::unavailableReason())
            GTEST_SKIP() << qPrintable(*reason);
        // Room beside the main display for an external one the test plugs in.
        session_.emplace(QSize(3200, 1080));
        tray_.emplace(session_->bus.connection(QStringLiteral("host")));
        program_ = folder_.installApplication();
        phone_.start();
        folder_.useRealAdbWithFakePairing(
            {{"readStdin", true},
             {"stdout", "Successfully paired to " + pairingAt + " [guid=" + guid + "]\n"}},
            {{QStringLiteral("mdns"), announcing({})},
             {QStringLiteral("version"),
              {{"stdout", "Android Debug Bridge version 1.0.41\nVersion 35.0.2-12147458\n"}}}});
        useScrcpy({{"runAdbShell", true}, {"hang", true}, {"exitOnTerm", 0}});
    }

    void TearDown() override
    {
        for (auto& app : apps_) {
            if (!app->exit()) {
                ::kill(app->pid(), SIGTERM);
                EXPECT_TRUE(waitUntil([&] { return app->exit().has_value(); }, 15s));
            }
        }
        apps_.clear();
        EXPECT_TRUE(noToolLeft()) << "a tool outlived the app";
    }

    // The fake scrcpy as a 2.4 that does `mirroring` once started.
    void useScrcpy(const QJsonObject& mirroring)
    {
        const QJsonObject version{
            {"match", QJsonArray{"--version"}},
            {"stdout", "scrcpy 2.4 <https://github.com/Genymobile/scrcpy>\n"}};
        folder_.useFake(QStringLiteral("scrcpy"),
                        {{"rules", QJsonArray{version}}, {"default", mirroring}});
    }

    // What `adb mdns services` answers: the phone's services at these addresses.
    static QJsonObject announcing(const QStringList& lines)
    {
        QString output = QStringLiteral("List of discovered mdns services\n");
        for (const QString& line : lines)
            output += line + u'\n';
        return {{"stdout", output}};
    }
    void announce(const QStringList& lines)
    {
        folder_.useFake(QStringLiteral("adb-mdns"), announcing(lines));
    }
    QString connectService() const
    {
        return guid + QStringLiteral("\t_adb-tls-connect._tcp\t") + phone_.address();
    }

    Environment environment() const
    {
        Environment environment = home_.environment();
        const Environment x = session_->x.environment();
        for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            environment.insert(QLatin1String(name), x.value(QLatin1String(name)));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (logind_)
            environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                               logind_->environment().value("DBUS_SYSTEM_BUS_ADDRESS"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        environment.insert(QStringLiteral("LUMATRA_RECOVERY_FAST_RETRY_SECONDS"),
                           QStringLiteral("3"));
        return environment;
    }

    ChildProcess& launch(const QStringList& arguments = {})
    {
        apps_.push_back(std::make_unique<ChildProcess>(
            ChildProcess::Launch{program_, arguments, environment(), ChildProcess::Input::null,
                                 ChildProcess::Output::merged}));
        auto output = output_;
        apps_.back()->setOutputHandler([output](const QByteArray& bytes) { *output += bytes; });
        return *apps_.back();
    }

    // Waits until the tray shows `status`; on failure says what it showed.
    ::testing::AssertionResult showsStatus(const QString& status,
                                           std::chrono::milliseconds limit = 30s)
    {
        QString shown;
        if (waitUntil(
                [&] {
                    shown = tray_->isRegistered() ? tray_->status() : QString();
                    return shown == status;
                },
                limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the tray shows \"" << shown.toStdString()
                                             << "\", not \"" << status.toStdString() << "\"\n"
                                             << output_->toStdString();
    }

    bool noToolLeft()
    {
        return waitUntil(
            [&] { return testing::processesWithEnvironment("HOME=" + home_.path()).isEmpty(); },
            15s);
    }

    // The runs of scrcpy, once there are `count`.
    QList<QJsonObject> mirrorsOnceThereAre(qsizetype count)
    {
        EXPECT_TRUE(waitUntil([&] { return mirrorRuns().size() >= count; }, 30s))
            << "scrcpy was not started";
        return mirrorRuns();
    }

    // The runs of scrcpy that mirror, not those that tell its version.
    QList<QJsonObject> mirrorRuns() const
    {
        QList<QJsonObject> runs = folder_.records(QStringLiteral("scrcpy"));
        runs.removeIf([](const QJsonObject& run) { return serialOf(run).isEmpty(); });
        return runs;
    }

    static QString serialOf(const QJsonObject& run)
    {
        return testing::AppFolder::optionValue(run, QStringLiteral("--serial"));
    }

    QString settingsPath() const
    {
        return home_.filePath(QStringLiteral("config/Lumatra/Lumatra.conf"));
    }
    RememberedPhone remembered() const
    {
        SettingsFile settings(settingsPath());
        return RememberedPhoneStore(settings).phone();
    }

    // A phone paired on an earlier run, announced where it is, mirrored at
    // launch.
    void launchMirroringRememberedPhone()
    {
        rememberPhone();
        launch({QStringLiteral("--open-mirror")});
        ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
        mirrorsOnceThereAre(1);
    }
    void rememberPhone()
    {
        SettingsFile settings(settingsPath());
        RememberedPhoneStore(settings).write({phone_.address(), fakePhone::serial, guid.toLower(),
                                              fakePhone::model, phone_.address()});
        announce({connectService()});
    }

    // The connection window is mapped on the X server.
    bool windowShown() const
    {
        try {
            return !session_->x
                        .run(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QStringLiteral("^Lumatra$")})
                        .trimmed()
                        .isEmpty();
        } catch (const std::runtime_error&) {
            return false; // xdotool finds nothing: status 1
        }
    }

    // Pairs the way a user does on a first run: the window opens, the code goes
    // into its focused field, Return.
    void pairThroughTheWindow()
    {
        announce(
            {guid + QStringLiteral("\t_adb-tls-pairing._tcp\t") + pairingAt, connectService()});
        ChildProcess& app = launch();
        ASSERT_TRUE(waitUntil([&] { return windowShown(); }, 20s))
            << "no window on a first run\n"
            << output_->toStdString() << app.exit().has_value();
        ASSERT_TRUE(showsStatus(QStringLiteral("Pair your phone to get started.")));
        const QString window = session_->x
                                   .run(QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), QStringLiteral("^Lumatra$")})
                                   .trimmed();
        session_->x.run(QStringLiteral("xdotool"),
                        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        // Real key events (XTEST) to the focused field: Qt drops synthetic ones.
        session_->x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), code});
        session_->x.run(QStringLiteral("xdotool"),
                        {QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring"))) << app.pid();
    }

    // The real scrcpy client as the folder's, against the phone playing its
    // server with the test pattern; false when the client was not built.
    bool useRealClient()
    {
        if (!folder_.useRealScrcpy())
            return false;
        static const auto pattern = testing::TestPatternVideo::make(360, 640);
        phone_.setVideo(pattern);
        return true;
    }

    void storePreference(const char* key, bool value)
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QLatin1String(key), value);
    }

    // The running scrcpy's process id and arguments, read from /proc.
    std::optional<std::pair<pid_t, QStringList>> client() const
    {
        for (const pid_t pid : testing::processesWithEnvironment("HOME=" + home_.path())) {
            QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> words = file.readAll().split('\0');
            if (words.isEmpty() || !words[0].endsWith("/scrcpy"))
                continue;
            QStringList arguments;
            for (qsizetype i = 1; i < words.size(); ++i)
                if (!words[i].isEmpty())
                    arguments << QString::fromUtf8(words[i]);
            return std::pair{pid, arguments};
        }
        return std::nullopt;
    }
    QStringList clientArguments() const
    {
        const auto found = client();
        return found ? found->second : QStringList();
    }

    // The running client's window once it is mapped and titled as Lumatra
    // names it; empty when none shows within `limit`.
    QString mirrorWindow(std::chrono::milliseconds limit = 30s) const
    {
        const QString title = QStringLiteral("Lumatra · ") + fakePhone::model;
        QString window;
        const bool shown = waitUntil(
            [&] {
                window.clear();
                const auto found = client();
                if (!found)
                    return false;
                try {
                    window = session_->x
                                 .run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(found->first)})
                                 .trimmed()
                                 .section(u'\n', 0, 0);
                } catch (const std::runtime_error&) {
                    return false; // none yet: xdotool exits 1
                }
                return !window.isEmpty() && session_->x
                                                    .run(QStringLiteral("xdotool"),
                                                         {QStringLiteral("getwindowname"), window})
                                                    .trimmed() == title;
            },
            limit);
        return shown ? window : QString();
    }

    // The window's place and size as the X server has them.
    QRect geometry(const QString& window) const
    {
        const QString shell =
            session_->x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                        QStringLiteral("--shell"), window});
        QMap<QString, int> values;
        for (const QString& line : shell.split(u'\n', Qt::SkipEmptyParts))
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        return {values.value("X"), values.value("Y"), values.value("WIDTH"),
                values.value("HEIGHT")};
    }

    QString windowProperty(const QString& window, const QString& property) const
    {
        return session_->x.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, property});
    }

    // Whether the window shows the test pattern's seven colour bars, read
    // from the screen; the picture is kept as `name`.png in the build tree.
    ::testing::AssertionResult showsTestPattern(const QString& window, const QString& name) const
    {
        const QRect at = geometry(window);
        const QString picture =
            QStringLiteral(LUMATRA_BINARY_DIR "/tests/") + name + QStringLiteral(".png");
        QProcess grab;
        QProcessEnvironment environment;
        const Environment x = session_->x.environment();
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            environment.insert(it.key(), it.value());
        grab.setProcessEnvironment(environment);
        grab.start(
            QStringLiteral("ffmpeg"),
            QStringList{
                "-nostdin",
                "-v",
                "error",
                "-f",
                "x11grab",
                "-draw_mouse",
                "0",
                "-video_size",
                QStringLiteral("%1x%2").arg(at.width()).arg(at.height()),
                "-i",
                QStringLiteral("%1+%2,%3").arg(session_->x.display()).arg(at.x()).arg(at.y()),
                "-frames:v",
                "1",
                "-y",
                picture,
                "-frames:v",
                "1",
                "-f",
                "rawvideo",
                "-pix_fmt",
                "rgb24",
                "-"});
        if (!grab.waitForFinished(30000) || grab.exitCode() != 0)
            return ::testing::AssertionFailure() << "ffmpeg could not grab the screen: "
                                                 << grab.readAllStandardError().toStdString();
        const QByteArray rgb = grab.readAllStandardOutput();
        if (rgb.size() < qsizetype(at.width()) * at.height() * 3)
            return ::testing::AssertionFailure() << "a short screen grab";
        const auto& bars = testing::TestPatternVideo::barColours();
        for (int bar = 0; bar < bars.size(); ++bar) {
            const int x = (2 * bar + 1) * at.width() / (2 * int(bars.size()));
            const int y = at.height() / 3;
            const qsizetype offset = (qsizetype(y) * at.width() + x) * 3;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(quint8(rgb[offset + c]) - bars[bar][c]) > 40)
                    return ::testing::AssertionFailure()
                           << "bar " << bar << " at (" << x << ", " << y << ") is "
                           << int(quint8(rgb[offset])) << "," << int(quint8(rgb[offset + 1])) << ","
                           << int(quint8(rgb[offset + 2])) << "; see " << picture.toStdString();
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The control messages of `type` the phone got so far.
    QList<testing::ControlMessage> controls(quint8 type) const
    {
        QList<testing::ControlMessage> found = phone_.controlMessages();
        found.removeIf([type](const testing::ControlMessage& m) { return m.type != type; });
        return found;
    }

    // The types of the control messages so far, for a failure's message.
    QString messageTypes() const
    {
        QStringList types;
        for (const auto& message : phone_.controlMessages())
            types << QString::number(message.type) + u':' +
                         QString::fromLatin1(message.bytes.toHex());
        return types.join(u' ');
    }

    // How many times the client started the server on the phone.
    qsizetype serverStarts() const
    {
        const QStringList commands = phone_.shellCommands();
        return std::count_if(commands.begin(), commands.end(), [](const QString& command) {
            return command.contains(QLatin1String("com.genymobile.scrcpy.Server"));
        });
    }

    // A network of the test's own with one link, lan0, for the test to take
    // down and up; the phone listens in it. Sockets and children made
    // inside (net.inside) belong to it.
    void movePhoneInto(const testing::NetworkNamespace& net)
    {
        net.ipBatch({"link set lo up", "link add lan0 type veth peer name far0",
                     "link set far0 up", "addr add 10.77.0.2/24 dev lan0", "link set lan0 up"});
        ASSERT_TRUE(
            waitUntil([&] { return net.ip({"link", "show", "lan0"}).contains("state UP"); }));
        net.inside([&] {
            phone_.dropOff();
            phone_.comeBack();
            return 0;
        });
    }

    // Whether `line` was logged after the first `from` bytes of the output,
    // within `limit`.
    bool loggedAfter(qsizetype from, const char* line, std::chrono::milliseconds limit = 15s) const
    {
        return waitUntil([&] { return output_->indexOf(line, from) >= 0; }, limit);
    }

    QString losesThePhoneLater();
    void dropThePhone(const QString& dropped);

    // RandR monitors: the main display "DP-1" on the screen's one output,
    // and an external "HDMI-1" beside it, plugged in and out.
    void setMonitor(const QString& name, const QString& geometry, const QString& output) const
    {
        session_->x.run(QStringLiteral("xrandr"),
                        {QStringLiteral("--setmonitor"), name, geometry, output});
    }
    void plugInExternalDisplay() const
    {
        setMonitor(QStringLiteral("HDMI-1"), QStringLiteral("1280/340x720/190+1920+0"),
                   QStringLiteral("none"));
    }
    // The main display and the external one, both there.
    void useTwoDisplays() const
    {
        setMonitor(QStringLiteral("*DP-1"), QStringLiteral("1920/508x1080/286+0+0"),
                   QStringLiteral("screen"));
        plugInExternalDisplay();
    }
    void unplugExternalDisplay() const
    {
        session_->x.run(QStringLiteral("xrandr"),
                        {QStringLiteral("--delmonitor"), QStringLiteral("HDMI-1")});
    }
    static int windowX(const QJsonObject& run)
    {
        return testing::AppFolder::optionValue(run, QStringLiteral("--window-x")).toInt();
    }

    std::optional<testing::TraySession> session_;
    std::optional<testing::TrayItem> tray_;
    std::optional<testing::Logind> logind_;
    testing::AppHome home_;
    testing::AppFolder folder_;
    testing::FakePhone phone_;
    QString program_;
    std::vector<std::unique_ptr<ChildProcess>> apps_;
    std::shared_ptr<QByteArray> output_ = std::make_shared<QByteArray>();
};

TEST_F(MirrorSession, FirstPairingThenRelaunchFindsThePhoneWhereItMoved)
{
    pairThroughTheWindow();
    const auto first = mirrorsOnceThereAre(1);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(serialOf(first[0]), phone_.address());
    const QJsonObject env = first[0].value("env").toObject();
    EXPECT_EQ(env.value("ADB").toString(), folder_.toolPath(QStringLiteral("adb")));
    EXPECT_TRUE(env.value("ADB_SERVER_SOCKET").toString().startsWith("tcp:127.0.0.1:"));
    EXPECT_EQ(env.value("SCRCPY_SERVER_PATH").toString(),
              folder_.toolPath(QStringLiteral("scrcpy-server")));
    const auto pairing = folder_.records(QStringLiteral("adb-pair"));
    ASSERT_EQ(pairing.size(), 1);
    EXPECT_EQ(pairing[0].value("stdin").toString(), code + u'\n');
    for (const QString& line : folder_.adbCommandLines())
        EXPECT_FALSE(line.contains(code)) << qPrintable(line);
    // Written to the file soon after, not at exit only.
    EXPECT_TRUE(waitUntil([&] { return remembered().address == phone_.address(); }, 10s));
    EXPECT_EQ(remembered().identity, fakePhone::serial);
    EXPECT_EQ(remembered().guid, guid.toLower());

    // Quit from the menu: the mirror and the private server end with the app.
    tray_->click(QStringLiteral("Quit Lumatra"));
    ASSERT_TRUE(waitUntil([&] { return apps_[0]->exit().has_value(); }, 15s));
    EXPECT_EQ(*apps_[0]->exit(), (ProcessExit{ProcessExit::exited, 0}));
    EXPECT_TRUE(noToolLeft());

    // The phone is back on another port; the relaunch finds it there.
    phone_.dropOff();
    phone_.comeBack(0);
    announce({connectService()});
    launch({QStringLiteral("--open-mirror")});
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring"), 45s));
    const auto runs = mirrorsOnceThereAre(2);
    EXPECT_EQ(serialOf(runs.value(1)), phone_.address());
    // QSettings writes the file a moment after the phone is stored.
    EXPECT_TRUE(waitUntil([&] { return remembered().address == phone_.address(); }, 10s));
    EXPECT_FALSE(windowShown());

    // A second launch hands its flags over and ends; the first shows the window.
    ChildProcess& second = launch({QStringLiteral("--show-connection")});
    ASSERT_TRUE(waitUntil([&] { return second.exit().has_value(); }, 15s));
    EXPECT_EQ(*second.exit(), (ProcessExit{ProcessExit::exited, 0}));
    EXPECT_TRUE(waitUntil([&] { return windowShown(); }, 15s));
    EXPECT_EQ(mirrorRuns().size(), 2) << "the mirror was left alone";
}

TEST_F(MirrorSession, EveryEndLeavesNoAdbServerAndNoMirror)
{
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        launchMirroringRememberedPhone();
        ASSERT_FALSE(testing::processesWithEnvironment("HOME=" + home_.path()).isEmpty());
        ::kill(apps_.back()->pid(), signal);
        ASSERT_TRUE(waitUntil([&] { return apps_.back()->exit().has_value(); }, 15s));
        if (signal == SIGTERM) {
            EXPECT_EQ(*apps_.back()->exit(), (ProcessExit{ProcessExit::exited, 0}));
        }
        EXPECT_TRUE(noToolLeft()) << output_->toStdString();
        output_->clear();
    }
}

// The mirror loses its phone once the test creates the returned file: the
// fake scrcpy reaches for the phone only then, and ends as scrcpy does when
// its device is gone. Later mirrors run on.
QString MirrorSession::losesThePhoneLater()
{
    const QString dropped = home_.filePath(QStringLiteral("dropped"));
    useScrcpy({{"waitForFile", dropped},
               {"runAdbShell", true},
               {"stderr", "ERROR: Device disconnected\n"},
               {"hang", true},
               {"exitOnTerm", 0}});
    return dropped;
}

void MirrorSession::dropThePhone(const QString& dropped)
{
    useScrcpy({{"runAdbShell", true}, {"hang", true}, {"exitOnTerm", 0}});
    phone_.dropOff();
    QFile(dropped).open(QIODevice::WriteOnly);
}

// The phone leaves while mirrored: quick attempts, then the slower ones once
// the (shortened) quick window is over, then the mirror is back by itself.
TEST_F(MirrorSession, LostPhoneIsMirroredAgainWhenItComesBack)
{
    const QString dropped = losesThePhoneLater();
    launchMirroringRememberedPhone();
    dropThePhone(dropped);
    EXPECT_TRUE(showsStatus(QStringLiteral("Reconnecting…"), 10s));
    EXPECT_TRUE(showsStatus(QStringLiteral("Waiting for your phone to come back…"), 20s));
    phone_.comeBack();
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring"), 60s));
    const auto runs = mirrorsOnceThereAre(2);
    EXPECT_EQ(serialOf(runs.value(1)), phone_.address());
}

// The shortcut asks for the mirror; a sleep ends it and the wake brings it
// back after checking the phone.
TEST_F(MirrorSession, ShortcutMirrorsAndTheMirrorIsBackAfterASleep)
{
    logind_.emplace();
    rememberPhone();
    launch();
    ASSERT_TRUE(showsStatus(QStringLiteral("Ready to mirror")));
    EXPECT_FALSE(windowShown()) << "a known phone starts in the tray only";
    session_->x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("ctrl+alt+super+g")});
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    const auto first = mirrorsOnceThereAre(1);

    logind_->announce(true);
    EXPECT_TRUE(showsStatus(QStringLiteral("Paused while the computer sleeps")));
    EXPECT_TRUE(waitUntil([&] { return !testing::isAlive(first[0].value("pid").toInt()); }, 10s))
        << "the mirror ends before the sleep";
    logind_->announce(false);
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    const auto runs = mirrorsOnceThereAre(2);
    EXPECT_EQ(serialOf(runs.value(1)), phone_.address());
}

// The link goes down while the phone is being looked for, and the app waits
// for it; once it is back, so is the mirror. The app, its tools and the
// phone live in a network namespace of their own.
TEST_F(MirrorSession, RecoveryWaitsForTheNetwork)
{
    if (const auto reason = testing::NetworkNamespace::unavailableReason())
        GTEST_SKIP() << qPrintable(*reason);
    testing::NetworkNamespace net;
    ASSERT_NO_FATAL_FAILURE(movePhoneInto(net));
    const QString dropped = losesThePhoneLater();
    rememberPhone();
    net.inside([&] {
        launch({QStringLiteral("--open-mirror")});
        return 0;
    });
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    dropThePhone(dropped);
    EXPECT_TRUE(showsStatus(QStringLiteral("Reconnecting…"), 10s));
    net.ip({"link", "set", "lan0", "down"});
    EXPECT_TRUE(showsStatus(QStringLiteral("Waiting for the network…"), 10s));
    net.inside([&] {
        phone_.comeBack();
        return 0;
    });
    net.ip({"link", "set", "lan0", "up"});
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring"), 60s));
    EXPECT_EQ(mirrorsOnceThereAre(2).size(), 2);
}

// The phone freezes under the real client, which only sees no more frames.
// The network's next return makes the app check the phone: while it still
// answers, the mirror is left alone; frozen, its `adb shell true` runs out of
// time (3 s, after the check's 2 s of calm), and the app ends the client,
// connects the phone again and looks for it until it thaws; then the picture
// is back in a new client.
TEST_F(MirrorSession, FrozenPhoneIsFoundByTheNetworkCheckAndMirroredOnceItThaws)
{
    if (!useRealClient())
        GTEST_SKIP() << qPrintable(*testing::AppFolder::realScrcpyUnavailable());
    if (const auto reason = testing::NetworkNamespace::unavailableReason())
        GTEST_SKIP() << qPrintable(*reason);
    testing::NetworkNamespace net;
    ASSERT_NO_FATAL_FAILURE(movePhoneInto(net));
    rememberPhone();
    net.inside([&] {
        launch({QStringLiteral("--open-mirror")});
        return 0;
    });
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    ASSERT_FALSE(mirrorWindow().isEmpty()) << output_->toStdString();
    const pid_t first = client()->first;
    ASSERT_TRUE(waitUntil([&] { return phone_.framesSent() > 0; }, 20s));
    const QString probe = QStringLiteral("-s ") + phone_.address() + QStringLiteral(" shell true");

    // The network goes and comes back: the output so far, and when it came.
    const auto blip = [&] {
        const qsizetype from = output_->size();
        net.ip({"link", "set", "lan0", "down"});
        EXPECT_TRUE(loggedAfter(from, "Network path lost")) << output_->toStdString();
        const auto back = std::chrono::steady_clock::now();
        net.ip({"link", "set", "lan0", "up"});
        EXPECT_TRUE(loggedAfter(from, "Network path usable")) << output_->toStdString();
        return std::pair{from, back};
    };
    const qsizetype answered = blip().first;
    EXPECT_TRUE(loggedAfter(answered, "Mirror transport stayed responsive"))
        << output_->toStdString();
    EXPECT_EQ(client()->first, first) << "the mirror was left alone";

    // Frozen: the same return finds it silent.
    phone_.freeze(true);
    const qsizetype probesBefore = folder_.adbCommandLines().count(probe);
    const auto [from, back] = blip();
    EXPECT_TRUE(waitUntil([&] { return !testing::isAlive(first); }, 30s))
        << "the client was left running on a frozen phone\n"
        << output_->toStdString();
    EXPECT_GE(std::chrono::steady_clock::now() - back, 5s)
        << "ended before the check's 2 s and the probe's 3 s";
    EXPECT_GT(folder_.adbCommandLines().count(probe), probesBefore);
    EXPECT_EQ(output_->indexOf("Mirror transport stayed responsive", from), -1);
    EXPECT_EQ(output_->indexOf("Mirror process exited", from), -1) << "ended by the app";
    const QStringList commands = folder_.adbCommandLines();
    const qsizetype dropped =
        commands.lastIndexOf(QStringLiteral("disconnect ") + phone_.address());
    EXPECT_TRUE(dropped >= 0 && commands.indexOf(QStringLiteral("connect ") + phone_.address(),
                                                 dropped) > dropped)
        << "not connected again\n"
        << qPrintable(commands.join(u'\n'));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString shown = tray_->status();
            return shown == QStringLiteral("Reconnecting…") ||
                   shown == QStringLiteral("Waiting for your phone to come back…");
        },
        10s))
        << qPrintable(tray_->status());
    EXPECT_FALSE(client()) << "a mirror on a frozen phone";

    phone_.freeze(false);
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring"), 60s));
    EXPECT_TRUE(loggedAfter(from, "Restored requested mirror automatically"));
    const QString window = mirrorWindow();
    ASSERT_FALSE(window.isEmpty()) << output_->toStdString();
    EXPECT_NE(client()->first, first);
    const int thawed = phone_.framesSent();
    EXPECT_TRUE(waitUntil([&] { return phone_.framesSent() > thawed + 3; }, 20s));
    EXPECT_TRUE(showsTestPattern(window, QStringLiteral("real-mirror-thawed")));
}

// With Use External Display on, the mirror lives on the external display:
// unplugged, the mirror ends and the app waits for it; plugged back in, the
// mirror is there again.
TEST_F(MirrorSession, MirrorWaitsForTheExternalDisplayToComeBack)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
        GTEST_SKIP() << "needs xrandr (package x11-xserver-utils)";
    useTwoDisplays();
    rememberPhone();
    launch({QStringLiteral("--external-display"), QStringLiteral("--open-mirror")});
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    const auto first = mirrorsOnceThereAre(1);
    EXPECT_EQ(windowX(first[0]), 1920 + 42) << "on the external display";
    EXPECT_TRUE(waitUntil(
        [&] {
            return QSettings(settingsPath(), QSettings::IniFormat)
                .value(QStringLiteral("preferExternalDisplay"))
                .toBool();
        },
        10s))
        << "the flag's choice is kept";

    unplugExternalDisplay();
    EXPECT_TRUE(showsStatus(QStringLiteral(
        "No external display is connected. Connect one, or turn off Use External Display.")));
    EXPECT_TRUE(waitUntil([&] { return !testing::isAlive(first[0].value("pid").toInt()); }, 10s))
        << "the mirror ends with its display";
    EXPECT_EQ(mirrorRuns().size(), 1) << "no mirror on the main display";

    plugInExternalDisplay();
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    const auto runs = mirrorsOnceThereAre(2);
    EXPECT_EQ(serialOf(runs.value(1)), phone_.address());
    EXPECT_EQ(windowX(runs.value(1)), 1920 + 42);
}

// The real scrcpy client, started by the app: a window titled as the app
// names it, on the external display where the placement rule puts it, kept
// above the others, showing the phone's screen; keys typed into it reach
// the phone as the chosen keyboard mode sends them.
TEST_F(MirrorSession, RealClientShowsThePhoneOnTheExternalDisplayAndTypesToIt)
{
    if (!useRealClient())
        GTEST_SKIP() << qPrintable(*testing::AppFolder::realScrcpyUnavailable());
    if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
        GTEST_SKIP() << "needs xrandr (package x11-xserver-utils)";
    useTwoDisplays();
    rememberPhone();
    storePreference("alwaysOnTop", true);
    storePreference("usePhysicalKeyboard", false);
    storePreference("turnPhoneScreenOff", true);
    launch({QStringLiteral("--external-display"), QStringLiteral("--open-mirror")});
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    const QString window = mirrorWindow();
    ASSERT_FALSE(window.isEmpty())
        << "no mirror window\n"
        << output_->toStdString() << qPrintable(phone_.shellCommands().join(u'\n'))
        << phone_.pushedFiles().size() << phone_.framesSent();

    const QStringList arguments = clientArguments();
    EXPECT_TRUE(arguments.contains(QStringLiteral("--serial")) &&
                arguments.value(arguments.indexOf(QStringLiteral("--serial")) + 1) ==
                    phone_.address())
        << qPrintable(arguments.join(u' '));
    const auto option = [&](const char* name) {
        const QString prefix = QLatin1String(name) + u'=';
        for (const QString& word : arguments)
            if (word.startsWith(prefix))
                return word.mid(prefix.size()).toInt();
        return -1;
    };
    EXPECT_TRUE(
        waitUntil([&] { return geometry(window).height() == option("--window-height"); }, 10s))
        << "the window is " << geometry(window).height() << " high";
    const QRect placed = geometry(window);
    EXPECT_EQ(placed.topLeft(), QPoint(option("--window-x"), option("--window-y")));
    EXPECT_GE(placed.x(), 1920) << "on the external display";
    EXPECT_TRUE(windowProperty(window, QStringLiteral("_NET_WM_STATE"))
                    .contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    // Lumatra's icon, 128 px square, not scrcpy's.
    EXPECT_TRUE(windowProperty(window, QStringLiteral("_NET_WM_ICON"))
                    .contains(QLatin1String("Icon (128 x 128)")))
        << qPrintable(windowProperty(window, QStringLiteral("_NET_WM_ICON")).left(200));
    EXPECT_TRUE(waitUntil([&] { return phone_.framesSent() > 3; }, 20s));
    EXPECT_TRUE(showsTestPattern(window, QStringLiteral("real-mirror-window")));

    // What the client pushed and started on the phone.
    const auto pushed = phone_.pushedFiles();
    ASSERT_FALSE(pushed.isEmpty());
    QFile server(folder_.toolPath(QStringLiteral("scrcpy-server")));
    ASSERT_TRUE(server.open(QIODevice::ReadOnly));
    EXPECT_EQ(pushed.last().path, QStringLiteral("/data/local/tmp/scrcpy-server.jar"));
    EXPECT_EQ(pushed.last().sha256,
              QCryptographicHash::hash(server.readAll(), QCryptographicHash::Sha256));
    const QStringList commands = phone_.shellCommands();
    const auto start = std::find_if(commands.begin(), commands.end(), [](const QString& c) {
        return c.contains(QLatin1String("com.genymobile.scrcpy.Server 3.3.4 "));
    });
    ASSERT_NE(start, commands.end()) << qPrintable(commands.join(u'\n'));
    EXPECT_TRUE(start->startsWith(
        QLatin1String("CLASSPATH=/data/local/tmp/scrcpy-server.jar app_process /")));
    EXPECT_TRUE(start->contains(QLatin1String(" audio=false")));
    // The server connected through `adb reverse`, which the client took down
    // once connected; no fallback to `adb forward`.
    EXPECT_FALSE(start->contains(QLatin1String("tunnel_forward=true")));
    const QStringList adbLines = folder_.adbCommandLines();
    const QString onPhone = QStringLiteral("-s ") + phone_.address() + u' ';
    const auto ran = [&](const QString& words) {
        return std::any_of(adbLines.begin(), adbLines.end(), [&](const QString& line) {
            return line.startsWith(onPhone + words);
        });
    };
    EXPECT_TRUE(ran(QStringLiteral("reverse localabstract:scrcpy_")));
    EXPECT_TRUE(ran(QStringLiteral("reverse --remove localabstract:scrcpy_")));
    EXPECT_FALSE(ran(QStringLiteral("forward "))) << qPrintable(adbLines.join(u'\n'));
    EXPECT_TRUE(phone_.reverseTunnels().isEmpty());

    EXPECT_TRUE(waitUntil(
        [&] {
            const auto power = controls(testing::ControlMessage::setDisplayPower);
            return !power.isEmpty() && !power.last().displayOn();
        },
        10s))
        << "the phone's screen was not turned off";
    session_->x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    session_->x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("a")});
    session_->x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    // sdk mode: Android key codes, pressed and released (A: 29, Enter: 66).
    const auto pressed = [&](quint32 keycode) {
        const auto keys = controls(testing::ControlMessage::injectKeycode);
        return std::count_if(keys.begin(), keys.end(),
                             [&](const auto& m) { return m.keycode() == keycode; }) == 2;
    };
    EXPECT_TRUE(waitUntil([&] { return pressed(29) && pressed(66); }, 10s))
        << qPrintable(messageTypes());
    EXPECT_TRUE(controls(testing::ControlMessage::uhidCreate).isEmpty());
}

// With the physical keyboard on, keys go to the phone as HID reports.
// The real mirror window as scripts/screenshots shows it beside the tray menu:
// started by the app, showing the phone's test pattern. Disabled: it runs
// only there, LUMATRA_SCREENSHOTS naming the folder for mirror-window.png.
TEST_F(MirrorSession, DISABLED_ScreenshotOfTheRealMirrorWindow)
{
    const QString folder = qEnvironmentVariable("LUMATRA_SCREENSHOTS");
    ASSERT_FALSE(folder.isEmpty()) << "LUMATRA_SCREENSHOTS names the folder";
    if (!useRealClient())
        GTEST_SKIP() << qPrintable(*testing::AppFolder::realScrcpyUnavailable());
    rememberPhone();
    launch({QStringLiteral("--open-mirror")});
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    const QString window = mirrorWindow();
    ASSERT_FALSE(window.isEmpty()) << "no mirror window\n" << output_->toStdString();
    ASSERT_TRUE(showsTestPattern(window, QStringLiteral("mirror-window")));
    const QString target = QDir(folder).filePath(QStringLiteral("mirror-window.png"));
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(QStringLiteral(LUMATRA_BINARY_DIR "/tests/mirror-window.png"), target));
}

TEST_F(MirrorSession, RealClientTypesAsAPhysicalKeyboard)
{
    if (!useRealClient())
        GTEST_SKIP() << qPrintable(*testing::AppFolder::realScrcpyUnavailable());
    rememberPhone();
    storePreference("usePhysicalKeyboard", true);
    launch({QStringLiteral("--open-mirror")});
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    const QString window = mirrorWindow();
    ASSERT_FALSE(window.isEmpty()) << output_->toStdString();
    EXPECT_FALSE(windowProperty(window, QStringLiteral("_NET_WM_STATE"))
                     .contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    session_->x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    session_->x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("a")});
    // The keyboard report's key array (after modifiers and a reserved byte)
    // holds usage 0x04, "a".
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto reports = controls(testing::ControlMessage::uhidInput);
            return std::any_of(reports.begin(), reports.end(), [](const auto& m) {
                return m.report().size() >= 3 && m.report().mid(2).contains(char(0x04));
            });
        },
        10s))
        << phone_.controlMessages().size() << " control messages";
    EXPECT_FALSE(controls(testing::ControlMessage::uhidCreate).isEmpty());
    EXPECT_TRUE(controls(testing::ControlMessage::injectText).isEmpty());
}

// The phone's server drops the stream: the client exits 2 ("Device
// disconnected"), the app relaunches it and the picture is back.
TEST_F(MirrorSession, RealClientIsRelaunchedAfterTheStreamDrops)
{
    if (!useRealClient())
        GTEST_SKIP() << qPrintable(*testing::AppFolder::realScrcpyUnavailable());
    rememberPhone();
    launch({QStringLiteral("--open-mirror")});
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    ASSERT_FALSE(mirrorWindow().isEmpty()) << output_->toStdString();
    const pid_t first = client()->first;
    ASSERT_TRUE(waitUntil([&] { return phone_.framesSent() > 0; }, 20s));

    phone_.setMirrorFault(testing::FakePhone::MirrorFault::dropStream);
    EXPECT_TRUE(waitUntil([&] { return serverStarts() >= 2; }, 30s)) << "not relaunched\n"
                                                                     << output_->toStdString();
    ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
    const QString second = mirrorWindow();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(client()->first, first) << "a new client";
    const int frames = phone_.framesSent();
    EXPECT_TRUE(waitUntil([&] { return phone_.framesSent() > frames + 3; }, 20s));
    EXPECT_TRUE(showsTestPattern(second, QStringLiteral("real-mirror-relaunched")));
    EXPECT_TRUE(output_->contains("Mirror process exited: 2, diagnostic.disconnected"))
        << output_->toStdString();
}

// Servers that fail at once: one of another version is an error at once; one
// that fails when the client creates its HID keyboard (the phone has no
// uhid) ends three short-lived mirrors, each after its pause, then the error.
TEST_F(MirrorSession, RealClientThatFailsAtOnceIsNotRetriedForEver)
{
    if (!useRealClient())
        GTEST_SKIP() << qPrintable(*testing::AppFolder::realScrcpyUnavailable());
    rememberPhone();
    struct Case {
        testing::FakePhone::MirrorFault fault;
        qsizetype starts;
        const char* reason;
    };
    const Case cases[] = {
        {testing::FakePhone::MirrorFault::refuseServer, 1, "diagnostic.version"},
        {testing::FakePhone::MirrorFault::failUhid, 3, "diagnostic.disconnected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        phone_.setMirrorFault(c.fault);
        const qsizetype before = serverStarts();
        launch({QStringLiteral("--open-mirror")});
        ASSERT_TRUE(showsStatus(QStringLiteral("The mirror closed unexpectedly. See Diagnostics "
                                               "in the connection window."),
                                60s));
        EXPECT_EQ(serverStarts() - before, c.starts);
        EXPECT_TRUE(output_->contains(c.reason)) << output_->toStdString();
        tray_->click(QStringLiteral("Quit Lumatra"));
        ASSERT_TRUE(waitUntil([&] { return apps_.back()->exit().has_value(); }, 15s));
        output_->clear();
    }
}

// Quit, SIGTERM and SIGKILL of the app each end the real client too.
TEST_F(MirrorSession, EveryEndOfTheAppEndsTheRealClient)
{
    if (!useRealClient())
        GTEST_SKIP() << qPrintable(*testing::AppFolder::realScrcpyUnavailable());
    rememberPhone();
    for (int end : {0, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(end);
        launch({QStringLiteral("--open-mirror")});
        ASSERT_TRUE(showsStatus(QStringLiteral("Mirroring")));
        ASSERT_FALSE(mirrorWindow().isEmpty()) << output_->toStdString();
        if (end == 0)
            tray_->click(QStringLiteral("Quit Lumatra"));
        else
            ::kill(apps_.back()->pid(), end);
        ASSERT_TRUE(waitUntil([&] { return apps_.back()->exit().has_value(); }, 15s));
        EXPECT_TRUE(noToolLeft()) << output_->toStdString();
        EXPECT_TRUE(waitUntil([&] { return !phone_.mirrorServerRunning(); }, 15s))
            << "the phone's server did not see its client go";
        output_->clear();
    }
}

} // namespace
} // namespace lumatra
