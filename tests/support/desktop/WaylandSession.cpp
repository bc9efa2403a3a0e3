#include "WaylandSession.h"

#include "support/base/EventLoopWait.h"
#include "support/process/ProcessScan.h"
#include "tools/process/CommandExecution.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace lumatra::testing {

namespace {

const QStringList systemFolders{"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QString program(const QString& name)
{
    if (name.startsWith(u'/'))
        return QFile::exists(name) ? name : QString();
    return QStandardPaths::findExecutable(name, systemFolders);
}

// The KDE portal backend lives in the architecture's libexec folder.
QString kdePortalBackend()
{
    for (const QString& folder :
         QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs)) {
        const QString path =
            QStringLiteral("/usr/lib/%1/libexec/xdg-desktop-portal-kde").arg(folder);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

const QString portalFrontend = QStringLiteral("/usr/libexec/xdg-desktop-portal");

struct Need {
    QString program;
    const char* package;
};

QList<Need> needs(WaylandSession::Compositor compositor)
{
    QList<Need> list{{QStringLiteral("Xwayland"), "xwayland"},
                     {QStringLiteral("xrandr"), "x11-xserver-utils"},
                     {QStringLiteral("dbus-daemon"), "dbus-daemon"}};
    switch (compositor) {
    case WaylandSession::Compositor::mutter:
        list.append({QStringLiteral("mutter"), "mutter"});
        break;
    case WaylandSession::Compositor::sway:
        list.append({{QStringLiteral("sway"), "sway"}, {QStringLiteral("swaybar"), "sway"}});
        break;
    case WaylandSession::Compositor::kwin:
        list.append({{QStringLiteral("kwin_wayland"), "kwin-wayland"},
                     {portalFrontend, "xdg-desktop-portal"},
                     {kdePortalBackend().isEmpty() ? QStringLiteral("xdg-desktop-portal-kde")
                                                   : kdePortalBackend(),
                      "xdg-desktop-portal-kde qtwayland5"}});
        break;
    }
    return list;
}

std::optional<passwd> nobody()
{
    const passwd* entry = ::getpwnam("nobody");
    if (!entry)
        return std::nullopt;
    return *entry;
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QStringList commandLine(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QByteArray& word : file.readAll().split('\0'))
        words << QString::fromLocal8Bit(word);
    return words;
}

QString commandName(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed()
                                          : QString();
}

} // namespace

std::optional<QString> WaylandSession::unavailableReason(Compositor compositor)
{
    for (const Need& need : needs(compositor)) {
        if (program(need.program).isEmpty())
            return QStringLiteral("needs %1 (package %2)")
                .arg(QFileInfo(need.program).fileName(), QLatin1String(need.package));
    }
    if (::geteuid() == 0) {
        if (program(QStringLiteral("setpriv")).isEmpty())
            return QStringLiteral("runs as root, and setpriv (util-linux) is missing to leave it");
        if (!nobody())
            return QStringLiteral("runs as root, and there is no user \"nobody\" to run as");
    }
    return PrivateBus::unavailableReason();
}

WaylandSession::WaylandSession(Compositor compositor, const QList<QSize>& outputs)
    : compositor_(compositor)
{
    if (!runtime_.isValid() || !QDir(runtime_.path()).mkpath(QStringLiteral("home")))
        fail(QStringLiteral("cannot make a runtime folder"));
    if (::geteuid() == 0) {
        const auto user = nobody();
        if (!user)
            fail(QStringLiteral("no user \"nobody\""));
        user_ = user->pw_uid;
        group_ = user->pw_gid;
        for (const QString& path : {runtime_.path(), home()}) {
            if (::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0)
                fail(QStringLiteral("cannot hand %1 to nobody").arg(path));
        }
    }
    bus_ = std::make_unique<PrivateBus>(PrivateBus::Kind::session,
                                        runtime_.filePath(QStringLiteral("bus")));
    startCompositor(outputs);
    waitForXwayland();
    if (compositor_ == Compositor::kwin)
        startPortal();
}

WaylandSession::~WaylandSession()
{
    // The portal's backend is a client of the compositor: it goes first.
    bus_.reset();
    if (compositorProcess_) {
        compositorProcess_->terminate();
        waitUntil([&] { return compositorProcess_->exit().has_value(); }, 10s);
    }
    // sway's Xwayland was handed to init; it ends with its compositor, or here.
    if (xwayland_ > 0 && !waitUntil([&] { return !isAlive(xwayland_); }, 5s))
        ::kill(xwayland_, SIGKILL);
}

QString WaylandSession::home() const
{
    return runtime_.filePath(QStringLiteral("home"));
}

QString WaylandSession::desktopName() const
{
    switch (compositor_) {
    case Compositor::mutter:
        return QStringLiteral("GNOME");
    case Compositor::sway:
        return QStringLiteral("sway");
    case Compositor::kwin:
        return QStringLiteral("KDE");
    }
    return {};
}

Environment WaylandSession::environment() const
{
    Environment environment{{"PATH", systemFolders.join(u':')},
                            {"HOME", home()},
                            {"XDG_RUNTIME_DIR", runtime_.path()},
                            {"XDG_SESSION_TYPE", "wayland"},
                            {"XDG_CURRENT_DESKTOP", desktopName()},
                            {"WAYLAND_DISPLAY", QStringLiteral("wayland-lumatra")}};
    environment.insert(bus_->environment());
    if (!xDisplay_.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), xDisplay_);
    if (!xAuthority_.isEmpty())
        environment.insert(QStringLiteral("XAUTHORITY"), xAuthority_);
    if (compositor_ == Compositor::kwin) {
        environment.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
        environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    }
    if (compositor_ == Compositor::sway) {
        const QStringList sockets =
            QDir(runtime_.path()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        if (!sockets.isEmpty())
            environment.insert(QStringLiteral("SWAYSOCK"), runtime_.filePath(sockets.first()));
    }
    return environment;
}

ChildProcess::Launch WaylandSession::asUser(ChildProcess::Launch launch) const
{
    Environment environment = this->environment();
    environment.insert(launch.environment);
    launch.environment = environment;
    if (user_) {
        const QString id = QString::number(*user_);
        launch.arguments.prepend(launch.program);
        launch.arguments = QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--"} +
                           launch.arguments;
        launch.program = program(QStringLiteral("setpriv"));
    }
    return launch;
}

QString WaylandSession::run(const QString& name, const QStringList& arguments,
                            const Environment& extra) const
{
    const QString path = program(name);
    if (path.isEmpty())
        fail(QStringLiteral("%1 is not installed").arg(name));
    const ChildProcess::Launch launch = asUser({path, arguments, extra});
    const auto outcome = runToEnd(CommandExecution::run(launch.program, launch.arguments,
                                                        launch.environment, std::nullopt, 20s),
                                  25s);
    if (!outcome || !outcome->succeeded())
        fail(QStringLiteral("%1 %2 did not finish").arg(name, arguments.join(u' ')));
    const CommandResult result = outcome->get();
    if (result.status != 0)
        fail(QStringLiteral("%1 %2: %3").arg(name, arguments.join(u' '), result.output.trimmed()));
    return result.output;
}

void WaylandSession::giveToUser(const QString& path) const
{
    if (!user_)
        return;
    QStringList paths{path};
    QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths << entries.next();
    for (const QString& entry : paths) {
        if (::chown(QFile::encodeName(entry).constData(), *user_, group_) != 0)
            fail(QStringLiteral("cannot hand %1 to the session's user").arg(entry));
    }
}

QString WaylandSession::swaymsg(const QStringList& arguments) const
{
    return run(QStringLiteral("swaymsg"), arguments);
}

void WaylandSession::startCompositor(const QList<QSize>& outputs)
{
    QString path;
    QStringList arguments;
    Environment extra;
    switch (compositor_) {
    case Compositor::mutter:
        path = program(QStringLiteral("mutter"));
        arguments = {"--headless", "--wayland", "--wayland-display=wayland-lumatra"};
        for (const QSize& size : outputs)
            arguments << QStringLiteral("--virtual-monitor") << sizeText(size);
        break;
    case Compositor::sway: {
        // Outputs side by side in the order given; swaybar hosts the tray.
        QString config = QStringLiteral("xwayland force\n");
        int x = 0;
        for (int i = 0; i < outputs.size(); ++i) {
            config += QStringLiteral("output HEADLESS-%1 mode --custom %2 position %3 0\n")
                          .arg(i + 1)
                          .arg(sizeText(outputs[i]))
                          .arg(x);
            x += outputs[i].width();
        }
        config += QStringLiteral("bar {\n  tray_output *\n  status_command true\n}\n");
        const QString file = runtime_.filePath(QStringLiteral("sway.conf"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(config.toUtf8()) < 0)
            fail(QStringLiteral("cannot write %1").arg(file));
        out.close();
        path = program(QStringLiteral("sway"));
        arguments = {"--config", file};
        // sway names its socket itself; a private runtime folder makes it the first.
        extra = {{"WLR_BACKENDS", "headless"},
                 {"WLR_LIBINPUT_NO_DEVICES", "1"},
                 {"WLR_RENDERER", "pixman"},
                 {"WLR_HEADLESS_OUTPUTS", QString::number(outputs.size())}};
        break;
    }
    case Compositor::kwin: {
        // A copy: Debian gives kwin_wayland a file capability (cap_sys_resource)
        // that a container's bounding set may lack, and exec then fails; a copy
        // carries none.
        path = runtime_.filePath(QStringLiteral("kwin_wayland"));
        if (!QFile::copy(program(QStringLiteral("kwin_wayland")), path))
            fail(QStringLiteral("cannot copy kwin_wayland"));
        const QSize size = outputs.value(0, {1280, 800});
        arguments = {"--virtual",       "--xwayland",
                     "--socket",        "wayland-lumatra",
                     "--width",         QString::number(size.width()),
                     "--height",        QString::number(size.height()),
                     "--output-count",  QString::number(outputs.size()),
                     "--no-lockscreen", "--no-kactivities"};
        break;
    }
    }
    const ChildProcess::Launch launch =
        asUser({path, arguments, extra, ChildProcess::Input::null, ChildProcess::Output::merged});
    compositorProcess_ = std::make_unique<ChildProcess>(launch);
    compositorProcess_->setOutputHandler(
        [output = output_](const QByteArray& bytes) { *output += bytes; });
}

void WaylandSession::waitForXwayland()
{
    const QString socketFolder = runtime_.path();
    if (compositor_ == Compositor::sway) {
        // sway picks the socket's name; the session's clients get it.
        if (!waitUntil(
                [&] {
                    return !QDir(socketFolder)
                                .entryList({QStringLiteral("wayland-*")}, QDir::System)
                                .isEmpty() ||
                           !compositorProcess_->isRunning();
                },
                20s) ||
            !compositorProcess_->isRunning())
            fail(QStringLiteral("sway did not start: %1").arg(QString::fromUtf8(*output_)));
        const QString name =
            QDir(socketFolder).entryList({QStringLiteral("wayland-*")}, QDir::System).first();
        QFile::link(runtime_.filePath(name), runtime_.filePath(QStringLiteral("wayland-lumatra")));
    }
    // Xwayland carries the session's runtime folder in its environment,
    // whichever way the compositor started it.
    const QString entry = QStringLiteral("XDG_RUNTIME_DIR=") + socketFolder;
    const bool found = waitUntil(
        [&] {
            for (pid_t pid : processesWithEnvironment(entry)) {
                if (commandName(pid) != QLatin1String("Xwayland"))
                    continue;
                const QStringList words = commandLine(pid);
                for (int i = 1; i < words.size(); ++i) {
                    if (words[i].startsWith(u':') && xDisplay_.isEmpty())
                        xDisplay_ = words[i];
                    if (words[i] == QLatin1String("-auth") && i + 1 < words.size())
                        xAuthority_ = words[i + 1];
                }
                xwayland_ = pid;
                return !xDisplay_.isEmpty();
            }
            return !compositorProcess_->isRunning();
        },
        30s);
    if (!found || xDisplay_.isEmpty())
        fail(QStringLiteral("no Xwayland came up: %1").arg(QString::fromUtf8(*output_)));
    // Ready once it answers, with every output in place.
    const bool answers = waitUntil(
        [&] {
            try {
                run(QStringLiteral("xrandr"), {QStringLiteral("--query")});
                return true;
            } catch (const std::runtime_error&) {
                return !compositorProcess_->isRunning();
            }
        },
        30s);
    if (!answers || !compositorProcess_->isRunning())
        fail(QStringLiteral("Xwayland %1 did not answer: %2")
                 .arg(xDisplay_, QString::fromUtf8(*output_)));
}

void WaylandSession::startPortal()
{
    // The backend answers for the frontend, which only looks it up on the bus.
    const auto start = [&](const QString& busName, const QString& path, const Environment& extra) {
        const ChildProcess::Launch launch = asUser({path, {}, extra});
        bus_->startService(busName, launch.program, launch.arguments, launch.environment);
    };
    start(QStringLiteral("org.freedesktop.impl.portal.desktop.kde"), kdePortalBackend(),
          {{"QT_QPA_PLATFORM", "wayland"}});
    start(QStringLiteral("org.freedesktop.portal.Desktop"), portalFrontend, {});
}

} // namespace lumatra::testing
