#pragma once

#include "tools/process/ChildProcess.h"

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

namespace lumatra::testing {

// The tools' download server of a test: Python's http.server on loopback,
// serving release archives the test builds with the layout of the scrcpy
// project's static release (release-server.py says which paths cut the body
// short, stall or redirect for ever). The server ends with this object.
class ReleaseServer {
public:
    // What goes into one archive, besides the release's files.
    struct Contents {
        QString marker = QStringLiteral("first"); // scrcpy-server's text, to tell releases apart
        qint64 padding = 0;    // bytes of random data in icon.png, to make it large
        QString escaping;      // a member name that leaves the folder ("../escaped")
        bool withAdb = true;
    };

    ReleaseServer();
    ~ReleaseServer();

    bool running() const { return static_cast<bool>(server_); }
    // "http://127.0.0.1:PORT/" + path.
    QString url(const QString& path) const;
    // Builds and serves the archive `name`; returns its SHA-256 (hex). Its
    // scrcpy is the fake tool: it prints scrcpy 3.3.4's version, records
    // every run in `records()`, and a mirror runs until SIGTERM. Its adb
    // says it is platform-tools 36, "pairs" any code, and otherwise is
    // Debian's adb.
    QString addRelease(const QString& name, const Contents& contents);
    QString addRelease(const QString& name) { return addRelease(name, Contents{}); }
    // Where every run of a served scrcpy is recorded (one JSON line each).
    QString records() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<ChildProcess> server_;
    quint16 port_ = 0;
};

} // namespace lumatra::testing
