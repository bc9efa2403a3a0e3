#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumatra {

class CollapsibleSection;
class MirrorModel;
class QRCodeView;

// The pairing section of the connection window: the code the phone shows and,
// when its pairing service is not found by itself, the pairing address. It
// validates the code before anything is sent and leaves the pairing to the
// controller. Holds no state of its own but the keyboard focus: it re-reads
// the controller whenever that changes. Main thread only.
//
// Two ways in: the code the phone shows, or a QR code the phone scans
// ("pairing-way-code", "pairing-way-qr"). The QR way asks the controller for
// a fresh code whenever it comes into view, and ends its wait when it leaves
// (another way chosen, the section or the window closed). With an adb that
// cannot pair, the section says so in place of both ways.
//
// Automation finds its controls by object name; screen readers hear their labels:
// "pairing-code", "pairing-code-error", "pairing-submit", "pairing-address",
// "pairing-address-error",
// "pairing-qr", "pairing-qr-new", "pairing-unavailable".
class PairingSection : public QWidget {
    Q_OBJECT

public:
    explicit PairingSection(MirrorModel& model, QWidget* parent = nullptr);

    // The pair button, Return in the code field and Return in the address
    // field: pairs when the code is valid, else shows the code error and
    // moves the focus to the code field.
    void submit();
    // Shows the address error under the pairing-address field
    // ("pairing-address-error"): the window knows which form was sent last.
    void setAddressErrorShown(bool shown);
    QWidget* addressField() const;

signals:
    // The code (and address) went to the controller, or were refused here.
    void submitted();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    // Starts or ends the controller's QR wait as the QR way comes into view or leaves it.
    void followQRWay();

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
    QLabel* addressError_;
    QLabel* unavailable_;
    QWidget* ways_;
    QRadioButton* codeWay_;
    QRadioButton* qrWay_;
    QWidget* codePage_;
    QWidget* qrPage_;
    QLabel* qrHelp_;
    QRCodeView* qrCode_;
    QLabel* qrWaiting_;
    QPushButton* qrNew_;
    // Whether the QR way was in view at the last look.
    bool qrInView_ = false;
    bool addressErrorShown_ = false;
};

} // namespace lumatra
