#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// Reads one registered tray item the way Xfce's panel (4.18, its
// notification area) was seen to on the bus: the item's properties (GetAll;
// then the Properties interface's own, which an item refuses; then the item's
// again), then from its Menu property the menu's properties, its whole layout
// with the six properties the panel draws, and every entry's properties. It
// reads the item again 10 ms after it last said its icon, tooltip or title
// changed, and the layout when the menu says that changed. Opening the menu
// is left to tests that click.
class TrayItemReader : public QObject {
    Q_OBJECT

public:
    TrayItemReader(QDBusConnection bus, QString service, QString path)
        : bus_(std::move(bus)), service_(std::move(service)), path_(std::move(path))
    {
        for (const char* change : {"NewIcon", "NewToolTip", "NewTitle", "NewAttentionIcon",
                                   "NewOverlayIcon"}) {
            bus_.connect(service_, path_, item, QString::fromLatin1(change), &reread_,
                         SLOT(start()));
        }
        reread_.setSingleShot(true);
        reread_.setInterval(10);
        connect(&reread_, &QTimer::timeout, this, [this] { getAll(path_, item, {}); });
        readItem();
    }

private slots:
    void layoutUpdated(uint, int) { readLayout(); }

private:
    static constexpr const char* item = "org.kde.StatusNotifierItem";
    static constexpr const char* menu = "com.canonical.dbusmenu";
    static constexpr const char* properties = "org.freedesktop.DBus.Properties";

    void readItem()
    {
        getAll(path_, item, [this](const QDBusMessage&) {
            getAll(path_, properties, [this](const QDBusMessage&) {
                getAll(path_, item, [this](const QDBusMessage& reply) {
                    const auto all = qdbus_cast<QVariantMap>(reply.arguments().value(0));
                    menuPath_ = qdbus_cast<QDBusObjectPath>(all.value(QStringLiteral("Menu"))).path();
                    if (menuPath_.isEmpty())
                        return;
                    bus_.connect(service_, menuPath_, menu, QStringLiteral("LayoutUpdated"), this,
                                 SLOT(layoutUpdated(uint, int)));
                    getAll(menuPath_, menu, [this](const QDBusMessage&) { readLayout(); });
                });
            }, true);
        });
    }

    void readLayout()
    {
        const QStringList drawn{QStringLiteral("type"), QStringLiteral("label"),
                                QStringLiteral("visible"), QStringLiteral("enabled"),
                                QStringLiteral("children-display"),
                                QStringLiteral("accessible-desc")};
        call(menuPath_, menu, QStringLiteral("GetLayout"), {0, -1, drawn},
             [this](const QDBusMessage& reply) {
                 QList<int> ids;
                 collectIds(reply.arguments().value(1).value<QDBusArgument>(), ids);
                 call(menuPath_, menu, QStringLiteral("GetGroupProperties"),
                      {QVariant::fromValue(ids), QStringList()}, {});
             });
    }

    // The ids of an entry of the layout, (ia{sv}av), and of all below it.
    static void collectIds(const QDBusArgument& entry, QList<int>& ids)
    {
        int id = 0;
        QVariantMap entryProperties;
        entry.beginStructure();
        entry >> id >> entryProperties;
        ids << id;
        entry.beginArray();
        while (!entry.atEnd()) {
            QDBusVariant child;
            entry >> child;
            collectIds(child.variant().value<QDBusArgument>(), ids);
        }
        entry.endArray();
        entry.endStructure();
    }

    void getAll(const QString& path, const char* interface,
                std::function<void(const QDBusMessage&)> then, bool refused = false)
    {
        call(path, properties, QStringLiteral("GetAll"), {QString::fromLatin1(interface)},
             std::move(then), refused);
    }

    // Goes on with `then` once answered; an item that fails to answer (it
    // left the bus) is read no further, unless a refusal was expected.
    void call(const QString& path, const char* interface, const QString& method,
              const QVariantList& arguments, std::function<void(const QDBusMessage&)> then,
              bool refused = false)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service_, path, QString::fromLatin1(interface), method);
        message.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [watcher, refused, then = std::move(then)] {
                    watcher->deleteLater();
                    if (then && (refused || !watcher->isError()))
                        then(watcher->reply());
                });
    }

    QDBusConnection bus_;
    QString service_;
    QString path_;
    QString menuPath_;
    QTimer reread_;
};
