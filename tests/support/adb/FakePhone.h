#pragma once

#include "FakePhoneIdentity.h"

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
class FakePhone {
public:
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

    // The shell commands the host ran, in order.
    QStringList shellCommands() const;
    // Connections currently open (the adb server keeps one, plus a silent one
    // after a repeated `adb connect`).
    int connectionCount() const;

    class Server;

private:
    std::unique_ptr<Server> server_;
};

} // namespace lumatra::testing
