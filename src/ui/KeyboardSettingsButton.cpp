#include "KeyboardSettingsButton.h"

#include "controller/MirrorModel.h"

namespace lumatra {

KeyboardSettingsButton::KeyboardSettingsButton(MirrorModel& model, QWidget* parent)
    : QPushButton(parent), model_(model)
{
    setObjectName(QStringLiteral("keyboard-settings"));
    connect(this, &QPushButton::clicked, this, [this] { model_.openKeyboardSettings(); });
    retranslate();
}

void KeyboardSettingsButton::retranslate()
{
    setText(model_.text(QStringLiteral("input.open_settings")));
}

} // namespace lumatra
