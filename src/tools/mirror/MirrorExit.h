#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace lumatra {

// How one mirror program ended: its termination status and the diagnostic key
// naming the most likely cause, read from the tail of its output (both
// streams: scrcpy reports on stderr, the adb it runs on stdout).
// Whether the end counts as a failure is the controller's call, so every end
// gets a key, status 0 included.
//
// An end by signal N keeps N in `signal` and shows as code 128 + N, the way a
// shell reports it; it is never read as the exit status N (status 2 means
// the phone disconnected, SIGINT does not).
struct MirrorExit {
    static constexpr const char* disconnected = "diagnostic.disconnected";
    static constexpr const char* version = "diagnostic.version";
    static constexpr const char* codec = "diagnostic.codec";
    static constexpr const char* port = "diagnostic.port";
    static constexpr const char* adb = "diagnostic.adb";
    static constexpr const char* unknown = "diagnostic.unknown";

    // Classifies `outputTail` (the last bytes the program wrote to either
    // stream; invalid UTF-8 is tolerated). Pure; never fails.
    MirrorExit(qint32 code, const QByteArray& outputTail);
    // The end by `signal`, classified the same way.
    static MirrorExit bySignal(int signal, const QByteArray& outputTail);

    qint32 code;
    QString reason;
    std::optional<int> signal;

    friend bool operator==(const MirrorExit&, const MirrorExit&) = default;

private:
    // `status` is what the diagnosis may read as an exit status (none for a signal).
    MirrorExit(qint32 code, std::optional<qint32> status, std::optional<int> signal,
               const QByteArray& outputTail);
};

} // namespace lumatra
