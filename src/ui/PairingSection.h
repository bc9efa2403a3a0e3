#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumatra {

class CollapsibleSection;
class MirrorModel;

// The pairing section of the connection window: the code the phone shows and,
// when its pairing service is not found by itself, the pairing address. It
// validates the code before anything is sent and leaves the pairing to the
// controller. Holds no state of its own but the keyboard focus: it re-reads
// the controller whenever that changes. Main thread only.
//
// Automation finds its controls by object name (also their accessible name):
// "pairing-code", "pairing-code-error", "pairing-submit", "pairing-address".
class PairingSection : public QWidget {
    Q_OBJECT

public:
    explicit PairingSection(MirrorModel& model, QWidget* parent = nullptr);

    // The pair button, Return in the code field and Return in the address
    // field: pairs when the code is valid, else shows the code error and
    // moves the focus to the code field.
    void submit();

private:
    void refresh();

    MirrorModel& model_;
    CollapsibleSection* section_;
    QLabel* help_;
    QLabel* keepOpen_;
    QLabel* codeLabel_;
    QLineEdit* code_;
    QLabel* codeError_;
    QPushButton* submit_;
    CollapsibleSection* manual_;
    QLabel* addressHelp_;
    QLineEdit* address_;
};

} // namespace lumatra
