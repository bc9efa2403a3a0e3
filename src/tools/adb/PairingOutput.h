#pragma once

#include "MirrorError.h"
#include "tools/process/CommandResult.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace lumatra {

// What adb's answer to "pair" means: paired (with the phone's identifier when
// adb printed "[guid=...]"), or the failure to show. adb's wording is only
// ever used for this; it never reaches the user.
struct PairingVerdict {
    std::optional<MirrorError> failure; // none: paired
    std::optional<QString> guid;
    // The failure holds only if the pairing address accepts a TCP connection;
    // otherwise the phone was not reached (pairingUnreachable).
    bool unlessUnreachable = false;

    friend bool operator==(const PairingVerdict&, const PairingVerdict&) = default;
};

// Success needs status 0 and "Successfully paired" (exact case). A failure is
// classified without regard to case, first match wins:
// - the server died (`serverRunning` false), before anything adb said;
// - "unable to start pairing client" (the server's reason when it could not
//   reach the port; clients that read the reason print it): unreachable;
// - "wrong password" (the server's reason after a failed handshake): failed;
// - a protocol fault with "connection reset": interrupted;
// - "protocol fault (couldn't read status message)": Debian's adb 34 prints
//   this for every refusal, having read the server's "FAIL" as a length, so
//   the reason is lost: failed, unless the address is unreachable;
// - any other protocol fault: incomplete reply;
// - anything else (adb 29's "unknown command pair" too): failed.
PairingVerdict pairingVerdict(const CommandResult& result, bool serverRunning);

// The port of a pairing address, for the log: the last ":"-separated piece
// read as a decimal port, 0 when there is none.
quint16 pairingPort(const QString& address);

} // namespace lumatra
