#pragma once

#include "support/base/ScopedEnvironment.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/Environment.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lumatra::testing {

// A private X server (Xvfb) for one test, on the first free display number
// (Xvfb picks it itself: -displayfd), so parallel tests never meet.
//
// While it lives, this process sees DISPLAY, its own XDG_RUNTIME_DIR (mode
// 0700) and DBUS_SESSION_BUS_ADDRESS pointing at `sessionBusSocket()`, where
// no bus listens unless the test starts one there: with DISPLAY set and no
// session address, libdbus would otherwise autolaunch a stray bus. The old
// values are back once it is gone. The server keeps its state (RandR
// monitors among it) when its last client leaves. The constructor throws
// std::runtime_error when the server does not come up; the destructor ends
// it and waits until it has gone.
class XServer {
public:
    // Why no X server can be started here (one line), or none.
    static std::optional<QString> unavailableReason();

    // One screen of `size` pixels, as one monitor until a test sets others.
    explicit XServer(QSize size = {1280, 800});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    QString display() const { return display_; } // ":N"
    QString runtimeDirectory() const { return runtime_.path(); }
    QString sessionBusSocket() const;
    // DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS and a PATH of the
    // system's folders: what a child (xdotool, the app) needs to reach it.
    Environment environment() const;

    // Runs an X client (xdotool, setxkbmap...) to its end; its merged output,
    // or throws std::runtime_error when it fails or does not end in 10 s.
    QString run(const QString& program, const QStringList& arguments) const;

private:
    QTemporaryDir runtime_;
    std::unique_ptr<ChildProcess> server_;
    QString display_;
    std::unique_ptr<ScopedEnvironment> exported_;
};

} // namespace lumatra::testing
