#pragma once

#include "ControlMessage.h"
#include "FakePhoneIdentity.h"
#include "TestPatternVideo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lumatra::testing {

// An Android phone as adb sees it over the network: a loopback TCP port that
// speaks the adb transport protocol without authentication or TLS, so the
// real adb server takes it with `adb connect 127.0.0.1:PORT`. It runs shell
// commands from a script (shell protocol v2, so exit codes reach the host).
//
// Served from its own thread: it answers while the test's main thread blocks
// or runs an event loop. Every member may be called from any thread; the
// setters take effect for the next command. The destructor stops everything.
//
// Shell commands, by their exact text (arguments joined by single spaces):
// a scripted result wins; otherwise "getprop NAME" prints the property
// (ro.serialno, ro.product.model, .name and .device default to the
// constructor's values), "true" exits 0, and anything else is "not found"
// with status 127. Model, product and device also go into the connection
// banner, which `adb devices -l` shows; setProperty does not change it.
//
// It also plays the scrcpy 3.3.4 server for the real client: the file sync
// service takes `adb push` (the files are recorded, not kept), `adb reverse`
// sets up, lists and removes listeners as adbd does, the shell command
// `CLASSPATH=/data/local/tmp/scrcpy-server.jar app_process / ...Server ...`
// starts the server (recorded among the shell commands) once the server
// file was pushed and a video is set. The server connects its sockets to
// the client through the reverse listener named after it (the phone opens
// streams to the host's end of it), or, with `tunnel_forward=true`, takes
// the client's through `adb forward`. The sockets then get the device name,
// the H.264 codec header and the video's packets at its frame rate, looped;
// the audio socket answers as an Android 10 phone that cannot capture audio;
// control messages are decoded and recorded.
class FakePhone {
public:
    struct PushedFile {
        QString path;
        qint64 size = 0;
        QByteArray sha256;
    };

    // What goes wrong with the mirror server, from now on.
    enum class MirrorFault {
        none,
        refusePush,   // the push of the server file fails
        refuseServer, // the server exits at once with an error
        failUhid,     // each server fails when the client creates a HID keyboard
        dropStream,   // the running server closes its sockets and exits 0
        dieMidStream, // the running server dies (137) inside a video packet
    };

    explicit FakePhone(QString serial = fakePhone::serial, QString model = fakePhone::model,
                       QString product = fakePhone::product, QString device = fakePhone::device);
    ~FakePhone();
    FakePhone(const FakePhone&) = delete;
    FakePhone& operator=(const FakePhone&) = delete;

    // Starts listening on 127.0.0.1:`port` and returns the port. 0 picks a
    // free one, never in 5555-5585 (the adb server probes those for
    // emulators). Throws std::system_error when the port cannot be had.
    quint16 start(quint16 port = 0);
    quint16 port() const;
    QString address() const; // "127.0.0.1:PORT"

    void setProperty(const QString& name, const QString& value);
    void setShellResult(const QString& command, const QString& output, int exitCode,
                        const QString& errorOutput = {});

    // Closes every connection and stops listening, as a phone that left the
    // network: the server sees the device go offline.
    void dropOff();
    // Listens again, on the same port unless another is given (0: a free
    // one), and returns the port. On the same port the server takes it back
    // at its next retry (every 10 s; `adb connect` meanwhile answers "already
    // connected" and changes nothing); on another it needs a new connect.
    quint16 comeBack(std::optional<quint16> port = std::nullopt);
    bool isListening() const;

    // A frozen phone accepts and keeps TCP connections but reads and answers
    // nothing; unfreezing carries on with what arrived meanwhile.
    void freeze(bool frozen);

    // A phone that refuses `adb reverse` (adb says "error: closed"), so the
    // client falls back to `adb forward`.
    void refuseReverse(bool refused);
    // The reverse listeners set up now, as "DEVICE-SOCKET HOST-END".
    QStringList reverseTunnels() const;

    // The last 256 shell commands the host ran, in order.
    QStringList shellCommands() const;
    // Connections currently open (the adb server keeps one, plus a silent one
    // after a repeated `adb connect`).
    int connectionCount() const;

    // The screen the server shows; without one it refuses to start.
    void setVideo(TestPatternVideo video);
    // dropStream and dieMidStream act on the running server, if any, and
    // then go back to none.
    void setMirrorFault(MirrorFault fault);
    QList<PushedFile> pushedFiles() const;
    QList<ControlMessage> controlMessages() const;
    // Frames (not the config packet) sent to clients since the start.
    int framesSent() const;
    bool mirrorServerRunning() const;

    class Server;

private:
    std::unique_ptr<Server> server_;
};

} // namespace lumatra::testing
