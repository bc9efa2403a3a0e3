#pragma once

#include <QPushButton>

namespace lumatra {

class MirrorModel;

// Opens the mirrored phone's keyboard settings; the outcome shows only in the
// controller's status. Its owner shows it only while a mirror runs.
class KeyboardSettingsButton : public QPushButton {
    Q_OBJECT

public:
    explicit KeyboardSettingsButton(MirrorModel& model, QWidget* parent = nullptr);

    // Takes the label in the current language.
    void retranslate();

private:
    MirrorModel& model_;
};

} // namespace lumatra
