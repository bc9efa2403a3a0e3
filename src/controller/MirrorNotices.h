#pragma once

#include "tools/adb/MirrorError.h"

#include <QString>

#include <optional>

namespace lumatra {

// A desktop notice to show, or to take back.
struct MirrorNotice {
    enum Kind {
        lost,      // the mirror dropped off; recovery runs
        back,      // recovery brought it back
        stopped,   // recovery gave up with `error`
        paired,    // a new phone was paired and is mirrored
        withdrawn, // the user ended it on purpose: the last notice is stale
    };
    Kind kind;
    QString phone; // the phone's display name (lost, back, paired)
    std::optional<MirrorError> error;

    friend bool operator==(const MirrorNotice&, const MirrorNotice&) = default;
};

// The rule for which notices a mirror's ups and downs give: one "lost" per
// loss, however often recovery retries; "back" and "stopped" only after a
// loss; nothing more once the user has ended the mirror on purpose (the
// outstanding notice is withdrawn instead). A phone that flaps gives lost,
// back, lost, ...: the notifier shows them in one place, each replacing the
// one before.
//
// Pure and main thread only; MirrorModel feeds it what happened.
class MirrorNotices {
public:
    std::optional<MirrorNotice> mirrorLost(const QString& phone);
    std::optional<MirrorNotice> mirrorStarted(const QString& phone);
    std::optional<MirrorNotice> failed(MirrorError error);
    std::optional<MirrorNotice> paired(const QString& phone);
    std::optional<MirrorNotice> closedByUser();

private:
    bool recovering_ = false; // a loss was told and is not over
    bool shown_ = false;      // a notice is up that the user did not end
};

} // namespace lumatra
