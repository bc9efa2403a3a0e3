#include "support/base/NoBus.h"
#include "support/process/NoChildLeftBehind.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#ifdef LUMATRA_TEST_WIDGETS
#include <QApplication>
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No test reaches the user's own data (the tools folder lies there).
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
#ifdef LUMATRA_TEST_WIDGETS
    // Widgets draw off screen unless the runner brings a display of its own
    // (the screenshots' X server), and no bus is in reach: no test talks to
    // the user's desktop or tray, or to the system's logind.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QByteArray noBus = QFile::encodeName(lumatra::testing::noBusAddress(runtime.path()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", noBus);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", noBus);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new lumatra::testing::NoChildLeftBehind);
    return RUN_ALL_TESTS();
}
