#include "SecondaryDisplay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

namespace lumatra::SecondaryDisplay {

namespace {

bool isExternal(const DisplayRecord& display) { return !display.builtIn && !display.main; }

} // namespace

QList<DisplayRecord> screens(const QList<DisplayRecord>& displays)
{
    QList<DisplayRecord> external;
    for (const auto& display : displays) {
        if (isExternal(display))
            external.push_back(display);
    }
    return external;
}

std::optional<DisplayRecord> preferredScreen(const DisplayLayout& layout)
{
    const auto external = screens(layout.displays);
    if (external.isEmpty())
        return std::nullopt;
    if (layout.pointer) {
        for (const auto& display : external) {
            if (display.bounds.contains(*layout.pointer))
                return display;
        }
    }
    return external.front();
}

std::optional<quint32> number(const QString& connector)
{
    if (connector.isEmpty())
        return std::nullopt;
    quint32 hash = 2166136261u;
    for (const char byte : connector.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return hash;
}

bool isXwaylandOutput(const QString& connector)
{
    static const QRegularExpression standIn(QStringLiteral("^XWAYLAND[0-9]+$"));
    return standIn.match(connector).hasMatch();
}

namespace {

bool onWayland(const QString& platform) { return platform.startsWith(QLatin1String("wayland")); }

} // namespace

std::optional<quint32> number(const QString& connector, const QString& platform,
                              const QRect& bounds)
{
    if (connector.isEmpty())
        return std::nullopt;
    if (!onWayland(platform) && !isXwaylandOutput(connector))
        return number(connector);
    // Prefixed, so it never equals a connector's number by its text.
    return number(QStringLiteral("wayland-output %1,%2 %3x%4")
                      .arg(bounds.x())
                      .arg(bounds.y())
                      .arg(bounds.width())
                      .arg(bounds.height()));
}

bool isBuiltIn(const QString& connector)
{
    return connector.startsWith(QLatin1String("eDP")) ||
           connector.startsWith(QLatin1String("LVDS")) ||
           connector.startsWith(QLatin1String("DSI"));
}

std::optional<quint32> identifier(const QScreen& screen)
{
    return number(screen.name(), QGuiApplication::platformName(), screen.geometry());
}

namespace {

struct AttachedScreen {
    QScreen* screen;
    DisplayRecord record;
};

// Qt's screens with a number, in Qt's order.
QList<AttachedScreen> attachedScreens()
{
    QList<AttachedScreen> attached;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return attached;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (const auto id = identifier(*screen))
            attached.push_back({screen, {*id, isBuiltIn(screen->name()), screen == primary,
                                         screen->geometry(), screen->devicePixelRatio()}});
    }
    return attached;
}

QList<DisplayRecord> records(const QList<AttachedScreen>& attached)
{
    QList<DisplayRecord> displays;
    for (const auto& entry : attached)
        displays.push_back(entry.record);
    return displays;
}

std::optional<QPoint> pointer()
{
    // Wayland tells a client where the pointer is only over its own windows
    // (Xwayland's only over X windows); what QCursor reports elsewhere is
    // stale, so it is no position at all.
    if (onWayland(QGuiApplication::platformName()))
        return std::nullopt;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (isXwaylandOutput(screen->name()))
            return std::nullopt;
    }
    return QCursor::pos();
}

} // namespace

DisplayLayout current()
{
    const auto attached = attachedScreens();
    if (attached.isEmpty())
        return {};
    return {records(attached), pointer()};
}

QList<QScreen*> screens()
{
    QList<QScreen*> external;
    for (const auto& entry : attachedScreens()) {
        if (isExternal(entry.record))
            external.push_back(entry.screen);
    }
    return external;
}

QScreen* preferredScreen()
{
    const auto attached = attachedScreens();
    if (attached.isEmpty())
        return nullptr;
    const auto chosen = preferredScreen(DisplayLayout{records(attached), pointer()});
    for (const auto& entry : attached) {
        if (chosen && entry.record.number == chosen->number)
            return entry.screen;
    }
    return nullptr;
}

} // namespace lumatra::SecondaryDisplay
