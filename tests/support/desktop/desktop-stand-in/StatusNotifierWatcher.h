#pragma once

#include "TrayItemReader.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>

// The desktop's tray host as items meet it: lists the items that register,
// reads each as Xfce's panel does (TrayItemReader), and forgets an item when
// its owner leaves the bus.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierWatcher(const QDBusConnection& bus)
        : bus_(bus), owners_(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        // An item goes with its owner, as with a real tray host.
        connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
            for (const QString& item : QStringList(items_)) {
                if (item.startsWith(name + u'/')) {
                    items_.removeAll(item);
                    readers_.erase(item);
                    emit StatusNotifierItemUnregistered(item);
                }
            }
            owners_.removeWatchedService(name);
        });
    }

    QStringList items() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // `service` is a bus name or an object path of the caller.
    void RegisterStatusNotifierItem(const QString& service)
    {
        const QString item = service.startsWith(u'/') ? message().service() + service
                                                      : service + QStringLiteral("/StatusNotifierItem");
        if (!items_.contains(item))
            items_ << item;
        const QString owner = item.section(u'/', 0, 0);
        owners_.addWatchedService(owner);
        emit StatusNotifierItemRegistered(item);
        readers_[item] = std::make_unique<TrayItemReader>(bus_, owner, item.mid(owner.size()));
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection bus_;
    QStringList items_;
    std::map<QString, std::unique_ptr<TrayItemReader>> readers_;
    QDBusServiceWatcher owners_;
};

