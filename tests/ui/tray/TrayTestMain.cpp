#include "TrayHost.h"
#include "support/base/EventLoopWait.h"
#include "support/base/NoBus.h"
#include "support/desktop/TraySession.h"
#include "support/process/NoChildLeftBehind.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/ToolEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace lumatra::testing {

namespace {

// Set in the process that runs the tests inside the session.
constexpr const char* sessionVariable = "LUMATRA_TRAY_SESSION";

} // namespace

std::optional<QDBusConnection> trayHostConnection()
{
    if (!qEnvironmentVariableIsSet(sessionVariable))
        return std::nullopt;
    return QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                         QStringLiteral("host"));
}

// The session: an X server, its session bus and a tray host on it. The
// tests then run in a child inside it, since Qt needs the X server before
// its QApplication and decides once, at the first tray icon, whether a tray
// host is there.
int runInSession(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    TraySession session;
    Environment environment = processEnvironment();
    environment.insert(session.x.environment());
    environment.insert(QString::fromLatin1(sessionVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       noBusAddress(session.x.runtimeDirectory()));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    ChildProcess tests({QCoreApplication::applicationFilePath(), arguments, environment,
                        ChildProcess::Input::null, ChildProcess::Output::merged});
    tests.setOutputHandler([](const QByteArray& bytes) {
        std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    });
    if (!waitUntil([&] { return tests.exit().has_value(); }, std::chrono::minutes(5))) {
        std::fprintf(stderr, "the tray tests did not end\n");
        return 1;
    }
    return tests.exit()->kind == ProcessExit::exited ? tests.exit()->code : 1;
}

} // namespace lumatra::testing

int main(int argc, char** argv)
{
    using namespace lumatra::testing;
    ::testing::InitGoogleTest(&argc, argv);
    const bool inSession = qEnvironmentVariableIsSet("LUMATRA_TRAY_SESSION");
    if (!inSession && !GTEST_FLAG_GET(list_tests) && !TraySession::unavailableReason())
        return runInSession(argc, argv);
    if (!inSession)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoChildLeftBehind);
    return RUN_ALL_TESTS();
}
