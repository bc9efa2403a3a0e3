#include "TrayHost.h"
#include "ViewFixture.h"
#include "support/EventLoopWait.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

// One entry of a com.canonical.dbusmenu layout.
struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;

    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    QString label() const { return properties.value(QStringLiteral("label")).toString(); }

    // How a tray host draws it: the label, "-" for a separator, "(off)" when
    // disabled, "[x]"/"[ ]" for a check, ">" for a submenu.
    QString drawn() const
    {
        if (properties.value(QStringLiteral("type")) == QStringLiteral("separator"))
            return QStringLiteral("-");
        QString text = label();
        if (properties.value(QStringLiteral("toggle-type")) == QStringLiteral("checkmark"))
            text += properties.value(QStringLiteral("toggle-state")).toInt() == 1 ? " [x]" : " [ ]";
        if (properties.value(QStringLiteral("children-display")) == QStringLiteral("submenu"))
            text += QStringLiteral(" >");
        if (!properties.value(QStringLiteral("enabled"), true).toBool())
            text += QStringLiteral(" (off)");
        return text;
    }
};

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

// The application's tray item, read and clicked over the bus the way a
// desktop's tray host does it.
class TrayTest : public testing::ViewFixture {
protected:
    void SetUp() override
    {
        const auto host = testing::trayHostConnection();
        if (!host)
            GTEST_SKIP() << "no X server or D-Bus daemon here";
        host_ = *host;
    }

    void TearDown() override { app_.reset(); }

    // Calls on the host's own connection, waiting in the event loop: the
    // item answers from this very thread.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = host_.asyncCall(message, 5000);
        EXPECT_TRUE(testing::waitUntil([&] { return pending.isFinished(); }, 10s));
        EXPECT_FALSE(pending.isError()) << method.toStdString() << ": "
                                        << pending.error().message().toStdString();
        return pending.reply();
    }

    // The registered item: bus name and object path.
    std::pair<QString, QString> registeredItem()
    {
        QStringList items;
        testing::waitUntil(
            [&] {
                const QDBusMessage reply = call(
                    QStringLiteral("org.kde.StatusNotifierWatcher"),
                    QStringLiteral("/StatusNotifierWatcher"),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.kde.StatusNotifierWatcher"),
                     QStringLiteral("RegisteredStatusNotifierItems")});
                items = reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
                return !items.isEmpty();
            },
            10s);
        EXPECT_EQ(items.size(), 1) << "one tray item";
        const QString item = items.value(0);
        const auto slash = item.indexOf(u'/');
        return {item.left(slash), item.mid(slash)};
    }

    QVariant itemProperty(const QString& name)
    {
        const auto [service, path] = registeredItem();
        const QDBusMessage reply =
            call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    MenuEntry layout()
    {
        const QString service = registeredItem().first;
        const QString menuPath = itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        const QDBusMessage reply =
            call(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                 QStringLiteral("GetLayout"), {0, -1, QStringList()});
        return parseEntry(reply.arguments().value(1).value<QDBusArgument>());
    }

    // The icon's pixels as the item sends them.
    QByteArray iconPixels()
    {
        const auto pixmaps = itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>();
        QByteArray pixels;
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray data;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> data;
            pixmaps.endStructure();
            pixels += data;
        }
        pixmaps.endArray();
        return pixels;
    }

    // The visible top-level entries as drawn; a submenu's entries follow it, indented.
    QStringList drawnMenu()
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

    void click(const QString& label)
    {
        const QString service = registeredItem().first;
        const QString menuPath = itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        std::optional<int> id;
        const std::function<void(const MenuEntry&)> find = [&](const MenuEntry& entry) {
            if (entry.label() == label)
                id = entry.id;
            for (const MenuEntry& child : entry.children)
                find(child);
        };
        find(layout());
        ASSERT_TRUE(id) << label.toStdString();
        call(service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {*id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    QDBusConnection host_ = QDBusConnection(QString());
    std::unique_ptr<MirrorAppDelegate> app_;
};

TEST_F(TrayTest, IdleMenuAsTheHostSeesIt)
{
    rememberPhone();
    app_ = launchApplication();
    EXPECT_EQ(drawnMenu(),
              (QStringList{"Pixel 8 (off)", "Ready to mirror (off)", "-", "Open Mirror",
                           "Connection Window…", "Use External Display [ ]", "Start at Login [ ]",
                           "Language >", "  한국어 [ ]", "  日本語 [ ]", "  English [x]", "-",
                           "Open-Source Notices", "Quit Lumatra"}));

    // Clicking an item runs it; a click on the icon itself shows the window too.
    click(QStringLiteral("Connection Window…"));
    ASSERT_TRUE(testing::waitUntil(
        [&] { return app_->connectionWindow() && app_->connectionWindow()->isVisible(); }, 10s));
    app_->connectionWindow()->hide();
    const auto [service, path] = registeredItem();
    call(service, path, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
         {0, 0});
    EXPECT_TRUE(testing::waitUntil([&] { return app_->connectionWindow()->isVisible(); }, 10s));

    click(QStringLiteral("Use External Display"));
    EXPECT_TRUE(testing::waitUntil([&] { return app_->model().preferExternalDisplay(); }, 10s));
    EXPECT_TRUE(drawnMenu().contains("Use External Display [x]"));
}

TEST_F(TrayTest, MirroringMenuAsTheHostSeesIt)
{
    rememberPhone();
    app_ = launchApplication();
    const QByteArray idleIcon = iconPixels();
    EXPECT_FALSE(idleIcon.isEmpty());
    startMirror(app_->model());
    EXPECT_TRUE(testing::waitUntil([&] { return drawnMenu().value(3) == "Close Mirror"; }, 10s));
    EXPECT_EQ(
        drawnMenu(),
        (QStringList{"Pixel 8 (off)", "Mirroring (off)", "-", "Close Mirror",
                     "Open Keyboard Settings on Phone", "Connection Window…",
                     "Use External Display [ ]", "Start at Login [ ]", "Language >", "  한국어 [ ]",
                     "  日本語 [ ]", "  English [x]", "-", "Open-Source Notices", "Quit Lumatra"}));
    EXPECT_TRUE(testing::waitUntil([&] { return iconPixels() != idleIcon; }, 10s))
        << "a running mirror shows in the icon";

    // The language switch retranslates what the host shows, the status too.
    click(QStringLiteral("한국어"));
    EXPECT_TRUE(testing::waitUntil([&] { return drawnMenu().value(1) == "미러링 중 (off)"; }, 10s));
    EXPECT_EQ(drawnMenu().value(3), "미러링 닫기");

    click(QStringLiteral("미러링 닫기"));
    EXPECT_TRUE(testing::waitUntil([&] { return !app_->model().mirroring(); }, 10s));
    EXPECT_TRUE(testing::waitUntil([&] { return drawnMenu().value(3) == "미러링 열기"; }, 10s));
}

// Under X without a window manager, activation is only what the app asks for.
TEST_F(TrayTest, ShowConnectionActivatesOnlyWhenAsked)
{
    rememberPhone();
    app_ = launchApplication({QStringLiteral("--show-connection")});
    QWidget* window = app_->connectionWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_TRUE(testing::waitUntil([&] { return window->windowHandle()->isExposed(); }, 10s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isActiveWindow());
    app_->showConnection();
    EXPECT_TRUE(testing::waitUntil([&] { return window->isActiveWindow(); }, 10s));
}

} // namespace
} // namespace lumatra
