#pragma once

#include "async/Operation.h"
#include "controller/MirrorModel.h"
#include "desktop/DesktopEnvironment.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace lumatra {

class CollapsibleSection;
class KeyboardSettingsButton;
class PairingSection;
class StatusDot;
class ToolsNote;

// The content of the connection window: the phone and its status, the one
// main action, pairing and connecting by address, the mirror options, the
// diagnostics of the last mirror exit and the privacy notice.
//
// A view of the controller: it re-reads the controller whenever that changes
// and updates its widgets in place; it acts only through the controller's
// commands, its writable properties and `requestMirror`. Its own state is the
// privacy section's expansion, the status it last reacted to and the pairing
// discovery it runs while the pairing section is open. Each time it is shown
// it has the controller check the tools again, and shows what that found. Main thread only; the
// controller must outlive the view.
class ConnectionView : public QWidget {
    Q_OBJECT

public:
    ConnectionView(MirrorModel& model, std::function<void()> requestMirror,
                   QWidget* parent = nullptr);
    ~ConnectionView() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildStatus();
    QWidget* buildConnection();
    QWidget* buildOptions();
    QWidget* buildDiagnostics();
    void applyFonts();
    void changed(MirrorModel::Property property);
    void refresh();
    const char* shortcutNoteKey(bool available) const;
    void reactToStatus();
    // The main action opens (rather than closes or cancels) now.
    bool opens() const;
    void mainAction();
    void copyDiagnostics();
    // Asks before the remembered phone is forgotten.
    void askToForget();
    // Runs the pairing discovery keyed by `showPairing`, ending the previous run.
    void startPairingDiscovery();
    // The address of the form sent last was refused: none, or that form's field.
    QWidget* refusedAddressField() const;
    // Scrolls the field whose address was refused into view and focuses it.
    void revealAddressError();
    // Enables or disables the connection section: the focus moves out of it
    // while work disables it, and straight back once it is enabled.
    void setConnectionEnabled(bool enabled);

    MirrorModel& model_;
    // Whose keyboard settings the shortcut note names.
    const DesktopEnvironment desktop_ =
        desktopEnvironment(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    std::function<void()> requestMirror_;
    MirrorStatus reactedStatus_;
    // The showPairing value the running discovery is keyed by; none before
    // the view was first shown.
    std::optional<bool> discoveryKey_;
    // Which form with an address was sent last: an address error is its.
    enum class Form { none, pairing, connection } lastForm_ = Form::none;
    Operation<void> discovery_;
    QPointer<QWidget> focusBeforeBusy_;

    QScrollArea* scroll_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* deviceName_;
    QWidget* dotColumn_;
    StatusDot* dot_;
    QLabel* status_;
    QWidget* actionRow_;
    QPushButton* mainAction_;
    QProgressBar* progress_;
    QLabel* shortcutNote_;
    ToolsNote* toolsNote_;
    QLabel* settingsNote_;
    QPushButton* forget_;
    QWidget* connection_;
    PairingSection* pairing_;
    CollapsibleSection* manual_;
    QLabel* connectHelp_;
    QLineEdit* connectionAddress_;
    QLabel* connectionAddressError_;
    QPushButton* connect_;
    QLabel* optionsHeading_;
    QLabel* nextSession_;
    QCheckBox* audio_;
    QCheckBox* screenOff_;
    QCheckBox* alwaysOnTop_;
    QCheckBox* physicalKeyboard_;
    KeyboardSettingsButton* keyboardSettings_;
    QLabel* inputNote_;
    QCheckBox* notifications_;
    QFrame* diagnosticsSeparator_;
    QWidget* diagnostics_;
    QLabel* diagnosticsHeading_;
    QLabel* diagnosticsText_;
    QPushButton* copy_;
    CollapsibleSection* privacy_;
    QLabel* privacyText_;
};

} // namespace lumatra
