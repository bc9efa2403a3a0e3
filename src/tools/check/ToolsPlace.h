#pragma once

#include <QString>

namespace lumatra {

// Where one matching set of tools lives: adb, scrcpy and the scrcpy-server
// file scrcpy pushes to the phone always come from the same place, so the
// server file is the one its client was released with.
struct ToolsPlace {
    enum class Kind {
        application, // the application folder: bundled, or linked to the system's packages
        user,        // the user's own tools folder, which "Get scrcpy" fills
    };

    Kind kind = Kind::application;
    QString folder;
    QString adb;
    QString scrcpy;
    QString serverFile;

    // <folder>/libexec/lumatra/{adb,scrcpy}, <folder>/share/lumatra/scrcpy-server.
    static ToolsPlace application(const QString& folder);
    // <folder>/{adb,scrcpy,scrcpy-server}: the scrcpy release's own layout.
    static ToolsPlace user(const QString& folder);
    // $XDG_DATA_HOME/Lumatra/tools (~/.local/share/Lumatra/tools by default).
    static QString userFolder();

    friend bool operator==(const ToolsPlace&, const ToolsPlace&) = default;
};

} // namespace lumatra
