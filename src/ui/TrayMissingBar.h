#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace lumatra {

class MirrorModel;

// The line above the connection window's content while no tray can show
// Lumatra's item: it says so, what to do about it, and offers Quit, since
// the window is then the only way in and closing it quits. Named
// "tray-missing", with "tray-missing-note" and "tray-missing-quit". Follows
// the interface language. Main thread only; `model` outlives it.
class TrayMissingBar : public QWidget {
    Q_OBJECT

public:
    TrayMissingBar(MirrorModel& model, std::function<void()> quit, QWidget* parent = nullptr);

private:
    void retranslate();

    MirrorModel& model_;
    QLabel* note_;
    QPushButton* quit_;
};

} // namespace lumatra
