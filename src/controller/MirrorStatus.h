#pragma once

#include "tools/adb/MirrorError.h"

#include <QString>

#include <optional>

namespace lumatra {

// What the status line tells, as a value: one of the controller's own
// statuses or a MirrorError. Control flow compares values and kinds; the text
// key is for looking up the text to show.
class MirrorStatus {
public:
    enum Case {
        ready,
        firstConnection,
        finding,
        findingPairing,
        pairing,
        mirroring,
        reconnecting,
        waitingForWake,
        waitingForNetwork,
        waitingForPhone,
        keyboardSettingsFailed,
        qrTimeout,
        pairingUnsupported,
        failed, // the MirrorError in `error`
    };

    // What the status tells of: nothing to do, a flow at work, a mirror on
    // screen, a recovery waiting for the machine, the network or the phone,
    // or something the user has to know went wrong.
    enum class Kind { idle, working, mirroring, waiting, error };

    // `failed` alone stands for the error that any unnamed failure shows.
    MirrorStatus(Case value)
        : case_(value)
        , error_(value == failed ? std::optional(MirrorError(MirrorError::adbUnavailable))
                                 : std::nullopt)
    {
    }
    MirrorStatus(MirrorError error) : case_(failed), error_(error) {}

    Case value() const { return case_; }
    // The MirrorError of a `failed` status.
    const std::optional<MirrorError>& error() const { return error_; }
    Kind kind() const;
    // The text key ("status.ready", "error.no_device").
    QString key() const;
    // A status that describes only the idle state, the tools' findings
    // included: the kind a fresh tools check may replace.
    bool describesIdleState() const;

    friend bool operator==(const MirrorStatus&, const MirrorStatus&) = default;

private:
    Case case_;
    std::optional<MirrorError> error_;
};

} // namespace lumatra
