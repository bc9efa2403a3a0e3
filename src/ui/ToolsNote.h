#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumatra {

class MirrorModel;

// The connection window's tools note: what the tools check found and what
// to do about it, "Get scrcpy" where a download would mend it, the
// download's progress (bar, bytes and percent) with Cancel while it runs,
// and the last download's failure. Hidden while there is nothing to say.
// Its texts are Tab stops, to be selected and copied from the keyboard.
//
// A view of the controller: `refresh` re-reads it; the buttons call its
// commands. Main thread only; the controller outlives it.
class ToolsNote : public QWidget {
    Q_OBJECT

public:
    explicit ToolsNote(MirrorModel& model, QWidget* parent = nullptr);

    void refresh();

private:
    MirrorModel& model_;
    QLabel* findings_;
    QPushButton* get_;
    QWidget* download_;
    QProgressBar* progress_;
    QLabel* progressText_;
    QPushButton* cancel_;
    QLabel* failure_;
};

} // namespace lumatra
