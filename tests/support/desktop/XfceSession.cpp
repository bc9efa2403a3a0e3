#include "XfceSession.h"

#include "support/base/EventLoopWait.h"
#include "support/process/ProcessScan.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <stdexcept>

namespace lumatra::testing {

namespace {

const QStringList systemFolders{"/usr/bin", "/bin"};

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QString xfconfd()
{
    const QStringList found =
        QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs);
    for (const QString& folder : found) {
        const QString path = QStringLiteral("/usr/lib/%1/xfce4/xfconf/xfconfd").arg(folder);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// One panel along the top, 28 pixels high, with the notification area only.
const char* const panelSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// The panel's plugins run in processes of their own, whose windows have this class.
const QString pluginClass = QStringLiteral("wrapper-2.0");
constexpr int panelHeight = 28;

} // namespace

std::optional<QString> XfceSession::unavailableReason()
{
    if (auto reason = XServer::unavailableReason())
        return reason;
    if (auto reason = PrivateBus::unavailableReason())
        return reason;
    const std::pair<const char*, const char*> programs[] = {
        {"xfce4-panel", "xfce4-panel"}, {"xfwm4", "xfwm4"}, {"xdotool", "xdotool"},
        {"xwininfo", "x11-utils"}};
    for (const auto& [program, package] : programs) {
        if (QStandardPaths::findExecutable(QLatin1String(program), systemFolders).isEmpty())
            return QStringLiteral("needs %1 (package %2)")
                .arg(QLatin1String(program), QLatin1String(package));
    }
    if (xfconfd().isEmpty())
        return QStringLiteral("needs xfconfd (package xfconf)");
    return std::nullopt;
}

XfceSession::XfceSession(bool panel, QSize screen)
    : x(screen)
    , screen_(screen)
    , bus_(std::make_unique<PrivateBus>(PrivateBus::Kind::session, x.sessionBusSocket()))
{
    if (!home_.isValid())
        fail(QStringLiteral("cannot make a home for the session"));
    const QString channels = configFolder() + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
    QDir().mkpath(channels);
    QFile settings(channels + QStringLiteral("/xfce4-panel.xml"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(panelSettings) < 0)
        fail(QStringLiteral("cannot write the panel's settings"));
    settings.close();

    const Environment desktop = environment();
    bus_->startService(QStringLiteral("org.xfce.Xfconf"), xfconfd(), {}, desktop);
    // The window manager owns no bus name: it is there once its window is.
    wm_ = std::make_unique<ChildProcess>(ChildProcess::Launch{
        QStringLiteral("/usr/bin/xfwm4"), {QStringLiteral("--compositor=off")}, desktop,
        ChildProcess::Input::null, ChildProcess::Output::merged});
    wm_->setOutputHandler([](const QByteArray&) {});
    if (!waitUntil([&] { return !windows(QStringLiteral("xfwm4"), {1, 1}).isEmpty() || !wm_->isRunning(); },
                   20s) ||
        !wm_->isRunning())
        fail(QStringLiteral("xfwm4 did not start"));
    if (!panel)
        return;
    bus_->startService(QStringLiteral("org.xfce.Panel"), QStringLiteral("/usr/bin/xfce4-panel"), {},
                       desktop);
    // The notification area owns the watcher once the panel has loaded it.
    if (!waitUntil([&] { return bus_->hasOwner(QStringLiteral("org.kde.StatusNotifierWatcher")); },
                   20s))
        fail(QStringLiteral("the panel's notification area did not start"));
}

XfceSession::~XfceSession()
{
    if (wm_) {
        wm_->terminate();
        waitUntil([&] { return wm_->exit().has_value(); }, 10s);
    }
    // The services (the panel first) go with the bus; the panel's plugins
    // are its children, and end once it has gone.
    const QString home = QStringLiteral("HOME=") + home_.path();
    bus_.reset();
    if (!waitUntil([&] { return processesWithEnvironment(home).isEmpty(); }, 10s)) {
        for (pid_t pid : processesWithEnvironment(home))
            ::kill(pid, SIGKILL);
        waitUntil([&] { return processesWithEnvironment(home).isEmpty(); }, 10s);
    }
}

Environment XfceSession::environment() const
{
    Environment environment = x.environment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
    // No accessibility bus on this session bus: GTK would wait for one.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    return environment;
}

QString XfceSession::configFolder() const
{
    return home_.filePath(QStringLiteral("config"));
}

QImage XfceSession::grab() const
{
    const QString file = home_.filePath(QStringLiteral("screen.png"));
    QFile::remove(file);
    try {
        x.run(QStringLiteral(LUMATRA_SCREEN_GRAB), {file});
    } catch (const std::runtime_error&) {
        return {};
    }
    return QImage(file);
}

QList<QRect> XfceSession::windows(const QString& windowClass, QSize minimum) const
{
    QStringList ids;
    try {
        ids = x.run(QStringLiteral("xdotool"), {QStringLiteral("search"),
                                                QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--class"), windowClass})
                  .split(u'\n', Qt::SkipEmptyParts);
    } catch (const std::runtime_error&) {
        return {}; // xdotool fails when nothing matches
    }
    // xwininfo, not xdotool's geometry: that counts a window manager's frame twice.
    static const QRegularExpression field(
        QStringLiteral("^\\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\\s*(-?\\d+)"),
        QRegularExpression::MultilineOption);
    QList<QRect> found;
    for (const QString& id : ids) {
        QString info;
        try {
            info = x.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id.trimmed()});
        } catch (const std::runtime_error&) {
            continue; // gone in between
        }
        QRect window;
        for (auto it = field.globalMatch(info); it.hasNext();) {
            const auto match = it.next();
            const int value = match.captured(2).toInt();
            const QString key = match.captured(1);
            if (key.endsWith(u'X'))
                window.moveLeft(value);
            else if (key.endsWith(u'Y'))
                window.moveTop(value);
            else if (key == QLatin1String("Width"))
                window.setWidth(value);
            else
                window.setHeight(value);
        }
        if (window.width() >= minimum.width() && window.height() >= minimum.height())
            found << window;
    }
    return found;
}

std::optional<QRect> XfceSession::trayArea() const
{
    for (const QRect& window : windows(pluginClass, {16, 16})) {
        if (window.top() >= 0 && window.bottom() < panelHeight + 2)
            return window;
    }
    return std::nullopt;
}

std::optional<QRect> XfceSession::openMenu() const
{
    const QRect screen(QPoint(0, 0), screen_);
    for (const QRect& window : windows(pluginClass, {40, panelHeight + 12}))
        return window.intersected(screen);
    return std::nullopt;
}

void XfceSession::click(QPoint at, int button) const
{
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
           QStringLiteral("click"), QString::number(button)});
}

void XfceSession::key(const QString& name) const
{
    x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), name});
}

} // namespace lumatra::testing
