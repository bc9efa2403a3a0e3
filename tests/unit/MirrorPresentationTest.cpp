#include "controller/MirrorPresentation.h"
#include "support/base/QtPrinting.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using State = MirrorPresentation::State;
using Action = MirrorPresentation::Action;
using Tone = MirrorPresentation::Tone;
using Icon = MirrorPresentation::Icon;

// The states a user meets, as the controller holds them, and what the tray
// and the window show for each.
struct Row {
    const char* label;
    State state;
    Action action;
    const char* actionKey;
    bool actionShown;
    bool actionEnabled;
    Tone tone;
    bool progress;
    bool connectionSection; // enabled
    bool displayHelp; // and the connection window item greyed out
};

const MirrorStatus displayError = MirrorError(MirrorError::secondaryDisplayUnavailable);

const Row rows[] = {
    {"first run",
     {.status = MirrorStatus::firstConnection},
     Action::open, "action.open", false, true, Tone::accent, false, true, false},
    {"a remembered phone, idle",
     {.hasDeviceName = true, .status = MirrorStatus::ready},
     Action::open, "action.open", true, true, Tone::accent, false, true, false},
    {"finding the remembered phone",
     {.busy = true, .hasDeviceName = true, .status = MirrorStatus::finding},
     Action::cancel, "action.cancel", true, true, Tone::accent, true, false, false},
    {"pairing on first run",
     {.busy = true, .status = MirrorStatus::pairing},
     Action::cancel, "action.cancel", true, true, Tone::accent, true, false, false},
    {"mirroring",
     {.mirroring = true, .wantsMirror = true, .hasDeviceName = true,
      .status = MirrorStatus::mirroring},
     Action::close, "action.close", true, true, Tone::mirroring, false, false, false},
    {"a mirror launched while its flow winds up",
     {.mirroring = true, .busy = true, .wantsMirror = true, .hasDeviceName = true,
      .status = MirrorStatus::mirroring},
     Action::close, "action.close", true, true, Tone::mirroring, true, false, false},
    {"recovery reconnecting",
     {.busy = true, .wantsMirror = true, .hasDeviceName = true,
      .status = MirrorStatus::reconnecting},
     Action::cancel, "action.cancel", true, true, Tone::accent, true, false, false},
    {"recovery waiting for the phone",
     {.wantsMirror = true, .hasDeviceName = true, .status = MirrorStatus::waitingForPhone},
     Action::cancel, "action.cancel", true, true, Tone::accent, false, true, false},
    {"the mirror failed",
     {.hasDeviceName = true, .status = MirrorError(MirrorError::mirrorFailed)},
     Action::open, "action.open", true, true, Tone::error, false, true, false},
    {"no phone found on first run",
     {.status = MirrorError(MirrorError::noDevice)},
     Action::open, "action.open", false, true, Tone::error, false, true, false},
    {"external display attached",
     {.hasDeviceName = true, .status = MirrorStatus::ready, .preferExternalDisplay = true,
      .secondaryDisplayAvailable = true},
     Action::open, "action.open", true, true, Tone::accent, false, true, false},
    {"external display missing, idle",
     {.hasDeviceName = true, .status = MirrorStatus::ready, .preferExternalDisplay = true},
     Action::open, "action.open", true, false, Tone::accent, false, true, true},
    {"external display missing, finding",
     {.busy = true, .hasDeviceName = true, .status = MirrorStatus::finding,
      .preferExternalDisplay = true},
     Action::cancel, "action.cancel", true, true, Tone::accent, true, false, true},
    {"external display missing, recovery waits",
     {.wantsMirror = true, .hasDeviceName = true, .status = displayError,
      .preferExternalDisplay = true},
     Action::cancel, "action.cancel", true, true, Tone::error, false, true, true},
};

TEST(MirrorPresentation, EachStateShowsItsActionDotAndItems)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const MirrorPresentation shown = MirrorPresentation::of(row.state);
        EXPECT_EQ(shown.action, row.action);
        EXPECT_EQ(shown.actionKey, row.actionKey);
        EXPECT_EQ(shown.actionShown, row.actionShown);
        EXPECT_EQ(shown.actionEnabled, row.actionEnabled);
        EXPECT_EQ(shown.tone, row.tone);
        EXPECT_EQ(shown.statusKey, row.state.status.key());
        EXPECT_EQ(shown.progressShown, row.progress);
        EXPECT_EQ(shown.connectionSectionEnabled, row.connectionSection);
        EXPECT_EQ(shown.displayHelpShown, row.displayHelp);
        // The tray icon and the keyboard-settings item follow the running mirror alone.
        EXPECT_EQ(shown.icon, row.state.mirroring ? Icon::mirroring : Icon::idle);
        EXPECT_EQ(shown.keyboardSettingsShown, row.state.mirroring);
    }
}

} // namespace
} // namespace lumatra
