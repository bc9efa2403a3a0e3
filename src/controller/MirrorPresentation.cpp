#include "MirrorPresentation.h"

#include "MirrorModel.h"

namespace lumatra {

namespace {

MirrorPresentation::Action actionFor(const MirrorPresentation::State& state)
{
    using Action = MirrorPresentation::Action;
    if (state.mirroring)
        return Action::close;
    // A recovery between attempts is not busy, but the mirror is still wanted.
    if (state.busy || state.wantsMirror)
        return Action::cancel;
    return Action::open;
}

QString keyFor(MirrorPresentation::Action action)
{
    switch (action) {
    case MirrorPresentation::Action::close: return QStringLiteral("action.close");
    case MirrorPresentation::Action::cancel: return QStringLiteral("action.cancel");
    case MirrorPresentation::Action::open: break;
    }
    return QStringLiteral("action.open");
}

MirrorPresentation::Tone toneFor(const MirrorPresentation::State& state)
{
    if (state.mirroring)
        return MirrorPresentation::Tone::mirroring;
    if (state.status.kind() == MirrorStatus::Kind::error)
        return MirrorPresentation::Tone::error;
    return MirrorPresentation::Tone::accent;
}

} // namespace

MirrorPresentation::State MirrorPresentation::State::of(const MirrorModel& model)
{
    return {model.mirroring(),
            model.busy(),
            model.wantsMirror(),
            model.deviceName().has_value(),
            model.status(),
            model.preferExternalDisplay(),
            model.secondaryDisplayAvailable(),
            !model.toolsReport() || model.toolsReport()->mirrorUsable()};
}

MirrorPresentation MirrorPresentation::of(const State& state)
{
    const bool displayMissing = state.preferExternalDisplay && !state.secondaryDisplayAvailable;
    MirrorPresentation shown;
    shown.action = actionFor(state);
    shown.actionKey = keyFor(shown.action);
    shown.actionShown = state.hasDeviceName || state.mirroring || state.busy;
    shown.openBlockedByTools = shown.action == Action::open && !state.toolsUsable;
    shown.actionEnabled = shown.action != Action::open || (!displayMissing && state.toolsUsable);
    shown.tone = toneFor(state);
    shown.icon = state.mirroring ? Icon::mirroring : Icon::idle;
    shown.statusKey = state.status.key();
    shown.progressShown = state.busy;
    shown.keyboardSettingsShown = state.mirroring;
    shown.displayHelpShown = displayMissing;
    shown.connectionSectionEnabled = !(state.mirroring || state.busy);
    return shown;
}

} // namespace lumatra
