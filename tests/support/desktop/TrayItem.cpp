#include "TrayItem.h"

#include "support/base/EventLoopWait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace lumatra::testing {

namespace {

const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");

MenuEntry parseEntry(const QDBusArgument& argument)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children << parseEntry(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

} // namespace

bool MenuEntry::visible() const
{
    return properties.value(QStringLiteral("visible"), true).toBool();
}

QString MenuEntry::label() const
{
    return properties.value(QStringLiteral("label")).toString();
}

QString MenuEntry::drawn() const
{
    if (properties.value(QStringLiteral("type")) == QStringLiteral("separator"))
        return QStringLiteral("-");
    QString text = label();
    const QString toggle = properties.value(QStringLiteral("toggle-type")).toString();
    const bool on = properties.value(QStringLiteral("toggle-state")).toInt() == 1;
    if (toggle == QLatin1String("checkmark"))
        text += on ? " [x]" : " [ ]";
    else if (toggle == QLatin1String("radio"))
        text += on ? " (x)" : " ( )";
    if (properties.value(QStringLiteral("children-display")) == QStringLiteral("submenu"))
        text += QStringLiteral(" >");
    if (!properties.value(QStringLiteral("enabled"), true).toBool())
        text += QStringLiteral(" (off)");
    return text;
}

QDBusMessage TrayItem::call(const QString& service, const QString& path, const QString& interface,
                            const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = host_.asyncCall(message, 5000);
    EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, 10s));
    EXPECT_FALSE(pending.isError())
        << method.toStdString() << ": " << pending.error().message().toStdString();
    return pending.reply();
}

bool TrayItem::isRegistered()
{
    const QDBusMessage reply =
        call(watcher, QStringLiteral("/StatusNotifierWatcher"), properties, QStringLiteral("Get"),
             {watcher, QStringLiteral("RegisteredStatusNotifierItems")});
    return !reply.arguments().value(0).value<QDBusVariant>().variant().toStringList().isEmpty();
}

std::pair<QString, QString> TrayItem::registered()
{
    QStringList items;
    waitUntil(
        [&] {
            const QDBusMessage reply = call(
                watcher, QStringLiteral("/StatusNotifierWatcher"), properties,
                QStringLiteral("Get"), {watcher, QStringLiteral("RegisteredStatusNotifierItems")});
            items = reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
            return !items.isEmpty();
        },
        10s);
    EXPECT_EQ(items.size(), 1) << "one tray item";
    const QString item = items.value(0);
    const auto slash = item.indexOf(u'/');
    return {item.left(slash), item.mid(slash)};
}

QVariant TrayItem::property(const QString& name)
{
    const auto [service, path] = registered();
    const QDBusMessage reply = call(service, path, properties, QStringLiteral("Get"),
                                    {QStringLiteral("org.kde.StatusNotifierItem"), name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QString TrayItem::menuPath()
{
    return property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
}

MenuEntry TrayItem::layout()
{
    const QString service = registered().first;
    const QDBusMessage reply =
        call(service, menuPath(), dbusmenu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    return parseEntry(reply.arguments().value(1).value<QDBusArgument>());
}

QList<QImage> TrayItem::iconImages()
{
    const auto pixmaps = property(QStringLiteral("IconPixmap")).value<QDBusArgument>();
    QList<QImage> images;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> data;
        pixmaps.endStructure();
        // ARGB32 in network byte order.
        QImage image(width, height, QImage::Format_ARGB32);
        if (data.size() != qsizetype(width) * height * 4)
            image = QImage();
        for (int i = 0; !image.isNull() && i < width * height; ++i) {
            const auto* p = reinterpret_cast<const uchar*>(data.constData()) + 4 * i;
            image.setPixel(i % width, i / width, qRgba(p[1], p[2], p[3], p[0]));
        }
        images << image;
    }
    pixmaps.endArray();
    return images;
}

QStringList TrayItem::drawnMenu()
{
    QStringList lines;
    for (const MenuEntry& entry : layout().children) {
        if (!entry.visible())
            continue;
        lines << entry.drawn();
        for (const MenuEntry& child : entry.children) {
            if (child.visible())
                lines << QStringLiteral("  ") + child.drawn();
        }
    }
    return lines;
}

QString TrayItem::status()
{
    // The device line before it may be hidden: the status is the second entry.
    return layout().children.value(1).label();
}

void TrayItem::click(const QString& label)
{
    const QString service = registered().first;
    std::optional<int> id;
    const std::function<void(const MenuEntry&)> find = [&](const MenuEntry& entry) {
        if (entry.label() == label)
            id = entry.id;
        for (const MenuEntry& child : entry.children)
            find(child);
    };
    find(layout());
    ASSERT_TRUE(id) << label.toStdString();
    call(service, menuPath(), dbusmenu, QStringLiteral("Event"),
         {*id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
}

void TrayItem::activate()
{
    const auto [service, path] = registered();
    call(service, path, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
         {0, 0});
}

} // namespace lumatra::testing
