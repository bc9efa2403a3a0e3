#include "support/desktop/PrivateBus.h"
#include "support/desktop/XServer.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace lumatra::testing {
namespace {

TEST(XServerFixture, ServesClientsAndPutsTheEnvironmentBack)
{
    if (const auto reason = XServer::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    const QByteArray displayBefore = qgetenv("DISPLAY");
    {
        XServer server;
        EXPECT_EQ(qEnvironmentVariable("DISPLAY"), server.display());
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), server.runtimeDirectory());
        EXPECT_TRUE(QFileInfo(server.runtimeDirectory()).permissions() ==
                    (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                     QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
        EXPECT_TRUE(server.run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")})
                        .contains(QStringLiteral("screen:0")));
    }
    EXPECT_EQ(qgetenv("DISPLAY"), displayBefore);
}

TEST(PrivateBusFixture, RunsAServiceThatOwnsItsName)
{
    if (const auto reason = PrivateBus::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    for (const auto kind : {PrivateBus::Kind::session, PrivateBus::Kind::system}) {
        PrivateBus bus(kind);
        const QString name = QStringLiteral("org.freedesktop.login1");
        EXPECT_FALSE(bus.hasOwner(name));
        // Owning a system name needs the bus's permissive policy.
        const int service = bus.startService(
            name, QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import dbus, time; b = dbus.bus.BusConnection(__import__('os')"
                            ".environ['%1']); b.request_name('%2'); time.sleep(60)")
                 .arg(bus.environment().firstKey(), name)});
        EXPECT_TRUE(bus.hasOwner(name));
        bus.stopService(service);
        EXPECT_FALSE(bus.hasOwner(name));
    }
}

} // namespace
} // namespace lumatra::testing
