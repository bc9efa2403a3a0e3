#include "async/ManualClock.h"
#include "discovery/BonjourDiscovery.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/desktop/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <optional>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

const QString avahi = QStringLiteral("org.freedesktop.Avahi");
const QString browserPath = QStringLiteral("/Client1/ServiceBrowser1");
constexpr qint32 link = 2;
constexpr quint16 port = 40001;

// Enough of avahi-daemon's D-Bus interface for one phone on one link, with
// its address resolutions answered when the test says, in the order it
// chooses, as the real daemon cannot be made to.
class FakeAvahi : public QDBusVirtualObject {
public:
    explicit FakeAvahi(QDBusConnection bus) : bus_(std::move(bus))
    {
        bus_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
        bus_.registerService(avahi);
    }
    ~FakeAvahi() override
    {
        bus_.unregisterService(avahi);
        bus_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const QString member = message.member();
        if (member == QLatin1String("ServiceBrowserPrepare")) {
            const QString type = message.arguments().value(2).toString();
            const QString path = browserPath + (type.contains(QLatin1String("connect")) ? "c" : "p");
            browserTypes_[path] = type;
            bus_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        } else if (member == QLatin1String("Start")) {
            bus_.send(message.createReply());
            const QString type = browserTypes_.value(message.path());
            if (type.contains(QLatin1String("connect"))) {
                QDBusMessage found = QDBusMessage::createSignal(
                    message.path(), QStringLiteral("org.freedesktop.Avahi.ServiceBrowser"),
                    QStringLiteral("ItemNew"));
                found << link << qint32(0) << QStringLiteral("Pixel 8") << type
                      << QStringLiteral("local") << quint32(0);
                bus_.send(found);
            }
        } else if (member == QLatin1String("ResolveService")) {
            // The address protocol asked for: 0 IPv4, 1 IPv6.
            message.setDelayedReply(true);
            (message.arguments().value(5).toInt() == 0 ? ipv4_ : ipv6_) = message;
        } else if (message.type() == QDBusMessage::MethodCallMessage) {
            bus_.send(message.createReply());
        }
        return true;
    }

    bool resolving() const { return ipv4_ && ipv6_; }

    void answer(bool ipv4, const QString& address)
    {
        QDBusMessage& call = *(ipv4 ? ipv4_ : ipv6_);
        const QVariantList args = call.arguments();
        QDBusArgument noText; // aay
        noText.beginArray(QMetaType::fromType<QByteArray>());
        noText.endArray();
        QDBusMessage reply = call.createReply();
        reply << link << args.value(1) << args.value(2) << args.value(3) << args.value(4)
              << QStringLiteral("phone.local") << qint32(ipv4 ? 0 : 1) << address << port
              << QVariant::fromValue(noText) << quint32(0);
        bus_.send(reply);
    }
    void fail(bool ipv4)
    {
        const QDBusMessage& call = *(ipv4 ? ipv4_ : ipv6_);
        bus_.send(call.createErrorReply(QStringLiteral("org.freedesktop.Avahi.TimeoutError"),
                                        QStringLiteral("Timeout reached")));
    }

private:
    QDBusConnection bus_;
    QMap<QString, QString> browserTypes_;
    std::optional<QDBusMessage> ipv4_;
    std::optional<QDBusMessage> ipv6_;
};

// However the two address families answer, the phone is handed out only
// with the address it will keep: IPv4 when it has one.
TEST(BonjourResolutionOrder, AnIPv6AddressNeverStandsInForTheIPv4One)
{
    if (const auto reason = testing::PrivateBus::unavailableReason())
        GTEST_SKIP() << reason->toStdString();

    enum Step { ipv4Answers, ipv6Answers, ipv4Fails, deadlinePasses };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        QString address; // the only one ever listed
    };
    const QString ipv4 = QStringLiteral("10.77.1.2:40001");
    const QString ipv6 = QStringLiteral("[fd77:1::2]:40001");
    const Case cases[] = {
        {"IPv6 first, then IPv4", {ipv6Answers, ipv4Answers}, ipv4},
        {"IPv4 first, then IPv6", {ipv4Answers, ipv6Answers}, ipv4},
        {"IPv6, then no IPv4 address", {ipv6Answers, ipv4Fails}, ipv6},
        {"no IPv4 address, then IPv6", {ipv4Fails, ipv6Answers}, ipv6},
        {"IPv6, then the IPv4 answer never comes", {ipv6Answers, deadlinePasses}, ipv6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::PrivateBus bus(testing::PrivateBus::Kind::system);
        FakeAvahi daemon(bus.connection(QStringLiteral("avahi")));
        ManualClock clock;
        BonjourDiscovery discovery(clock, bus.address());
        QStringList listed; // every address handed out, in order
        QObject::connect(&discovery, &BonjourDiscovery::discoveredChanged, [&] {
            for (const auto& service : discovery.discovered())
                listed << service.address;
        });
        // Replies the discovery has not handled yet: it drops the watcher of
        // each one it has (a deferred delete, which processEvents leaves alone).
        const auto unanswered = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return discovery.findChildren<QDBusPendingCallWatcher*>(Qt::FindDirectChildrenOnly)
                .size();
        };
        discovery.start();
        ASSERT_TRUE(testing::waitUntil([&] { return daemon.resolving(); }, 10s));

        for (const Step step : c.steps) {
            const auto before = unanswered();
            switch (step) {
            case ipv4Answers: daemon.answer(true, QStringLiteral("10.77.1.2")); break;
            case ipv6Answers: daemon.answer(false, QStringLiteral("fd77:1::2")); break;
            case ipv4Fails: daemon.fail(true); break;
            case deadlinePasses: clock.advance(BonjourDiscovery::resolveTimeout); continue;
            }
            ASSERT_TRUE(testing::waitUntil([&] { return unanswered() < before; }, 10s));
        }
        EXPECT_EQ(listed, QStringList{c.address});
        discovery.stop();
    }
}

} // namespace
} // namespace lumatra
