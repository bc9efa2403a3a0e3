// The home a test gives the built app keeps the runner's buses out of reach.
#include "support/process/AppHome.h"
#include "support/base/NoBus.h"
#include "support/base/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(AppHome, ReachesNoBusOfTheRunners)
{
    const testing::ScopedEnvironment runner(
        {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
          QStringLiteral("unix:path=/run/user/1000/bus")},
         {QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
          QStringLiteral("unix:path=/run/dbus/system_bus_socket")}});
    const testing::AppHome home;
    const Environment environment = home.environment();
    const QString none = testing::noBusAddress(home.path());
    EXPECT_EQ(environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), none);
    EXPECT_EQ(environment.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")), none);
    EXPECT_EQ(environment.value(QStringLiteral("HOME")), home.path());
}

} // namespace
} // namespace lumatra
