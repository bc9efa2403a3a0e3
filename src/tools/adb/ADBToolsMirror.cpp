#include "ADBTools.h"

#include "MirrorError.h"
#include "PhoneName.h"
#include "tools/mirror/MirrorWindowPlacement.h"
#include "tools/mirror/MirrorWindowSystem.h"
#include "tools/process/ToolLog.h"

#include <QFileInfo>

#include <utility>

namespace lumatra {

std::unique_ptr<MirrorProcess> ADBTools::startMirror(const WirelessDevice& device,
                                                     const QStringList& options,
                                                     std::function<void(MirrorExit)> finished)
{
    if (!serverRunning())
        throw MirrorError(MirrorError::adbUnavailable);

    QStringList arguments{QStringLiteral("--serial"), device.transport,
                          QStringLiteral("--window-title"),
                          QStringLiteral("Lumatra · ") + PhoneName::cleaned(device.name)};
    // "ADB" and the inherited "ADB_SERVER_SOCKET" point scrcpy at our adb and
    // our private server, not at whatever adb it would find by itself.
    auto environment = this->environment(*port_);
    const MirrorWindowSystem windows = MirrorWindowSystem::of(environment);
    if (!windows.videoDriver.isEmpty())
        environment.insert(QStringLiteral("SDL_VIDEODRIVER"), windows.videoDriver);
    if (windows.placeable) {
        arguments << options;
    } else {
        arguments << MirrorWindowPlacement::withoutPosition(options);
        if (!std::exchange(unplaceableLogged_, true))
            qCInfo(lcTools, "Mirror window position left to the compositor: a Wayland session "
                            "without Xwayland lets no window ask for one");
    }

    environment.insert(QStringLiteral("ADB"), adb_);
    environment.insert(QStringLiteral("SCRCPY_SERVER_PATH"), serverFile_);
    // The window's icon: scrcpy up to 3.3 reads the file, 4.x the folder
    // (where it looks for the same name its own release ships).
    const QString shared = QFileInfo(serverFile_).absolutePath();
    environment.insert(QStringLiteral("SCRCPY_ICON_PATH"), shared + QStringLiteral("/icon.png"));
    environment.insert(QStringLiteral("SCRCPY_ICON_DIR"), shared);
    // The mirror window must not take the focus from what the user works in.
    environment.insert(QStringLiteral("SDL_MAC_BACKGROUND_APP"), QStringLiteral("1"));
    environment.insert(QStringLiteral("SDL_WINDOW_ACTIVATE_WHEN_SHOWN"), QStringLiteral("0"));
    environment.insert(QStringLiteral("SDL_WINDOW_ACTIVATE_WHEN_RAISED"), QStringLiteral("0"));

    std::unique_ptr<MirrorProcess> process;
    try {
        process = std::make_unique<MirrorProcess>(scrcpy_, arguments, environment,
                                                  std::move(finished));
    } catch (const LaunchError&) {
        throw MirrorError(MirrorError::mirrorFailed);
    }
    return process;
}

} // namespace lumatra
