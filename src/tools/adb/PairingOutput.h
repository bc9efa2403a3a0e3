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

    friend bool operator==(const PairingVerdict&, const PairingVerdict&) = default;
};

// Success needs status 0 and "Successfully paired" (exact case). A failure is
// classified without regard to case, first match wins: the server died
// (`serverRunning` false) before anything adb said; then unreachable,
// incomplete reply, interrupted, and a plain pairing failure.
PairingVerdict pairingVerdict(const CommandResult& result, bool serverRunning);

// The port of a pairing address, for the log: the last ":"-separated piece
// read as a decimal port, 0 when there is none.
quint16 pairingPort(const QString& address);

} // namespace lumatra
