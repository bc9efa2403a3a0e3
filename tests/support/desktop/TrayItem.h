#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace lumatra::testing {

// One entry of a com.canonical.dbusmenu layout.
struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;

    bool visible() const;
    QString label() const;
    // How a tray host draws it: the label, "-" for a separator, "(off)" when
    // disabled, "[x]"/"[ ]" for a check, "(x)"/"( )" for one choice of a
    // group, ">" for a submenu.
    QString drawn() const;
};

// The one tray item registered with the StatusNotifierWatcher on a bus, read
// and clicked the way a desktop's tray host does it. Every call waits in the
// event loop, so the item may answer from this very thread.
class TrayItem {
public:
    explicit TrayItem(QDBusConnection host)
        : host_(std::move(host))
    {
    }

    // The registered item's bus name and object path, once there is one
    // (empty after 10 s without).
    std::pair<QString, QString> registered();
    bool isRegistered();
    QVariant property(const QString& name);
    MenuEntry layout();
    // The icon's pictures as the item sends them, one a size.
    QList<QImage> iconImages();
    // The visible top-level entries as drawn; a submenu's entries follow it, indented.
    QStringList drawnMenu();
    // The status line's text (the second entry), or empty.
    QString status();
    // Clicks the entry with `label`; fails the test when there is none.
    void click(const QString& label);
    // A click on the icon itself.
    void activate();

private:
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments);
    QString menuPath();

    QDBusConnection host_;
};

} // namespace lumatra::testing
