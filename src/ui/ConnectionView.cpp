#include "ConnectionView.h"

#include "AccessibleRoles.h"
#include "CollapsibleSection.h"
#include "KeyboardSettingsButton.h"
#include "PairingSection.h"
#include "PhonePicture.h"
#include "StatusDot.h"
#include "ToolsNote.h"
#include "ViewStyle.h"
#include "controller/MirrorPresentation.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace lumatra {

namespace {

using Text = ViewStyle::Text;
using Tone = ViewStyle::Tone;

constexpr int padding = 27;

QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Rows and blocks are widgets, not bare sub-layouts: nested layouts get the
// heights of wrapping labels wrong.
QHBoxLayout* row(QWidget* widget, int spacing)
{
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Asks the controller for the pairing service early, while the section is open.
Task<void> pairingDiscovery(MirrorModel& model)
{
    if (model.showPairing())
        co_await model.preparePairingDiscovery();
}

} // namespace

ConnectionView::ConnectionView(MirrorModel& model, std::function<void()> requestMirror,
                               QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , requestMirror_(std::move(requestMirror))
    , reactedStatus_(model.status())
{
    auto* main = new QWidget;
    auto* mainColumn = column(main, 21);
    mainColumn->setContentsMargins(padding, padding, padding, padding);

    auto* heading = new QWidget(main);
    icon_ = named(new QLabel(heading), "title-icon");
    title_ = named(ViewStyle::label(heading, Text::title, Tone::primary), "title");
    auto* headingRow = row(heading, 10);
    headingRow->addWidget(icon_, 0, Qt::AlignVCenter);
    headingRow->addWidget(title_, 1);
    mainColumn->addWidget(heading);
    mainColumn->addWidget(buildStatus());
    mainColumn->addWidget(separator(main));
    mainColumn->addWidget(buildConnection());
    mainColumn->addWidget(separator(main));
    mainColumn->addWidget(buildOptions());
    diagnosticsSeparator_ = named(separator(main), "diagnostics-separator");
    mainColumn->addWidget(diagnosticsSeparator_);
    mainColumn->addWidget(buildDiagnostics());

    privacy_ = named(new CollapsibleSection(8), "privacy");
    privacyText_ = named(ViewStyle::label(privacy_, Text::callout, Tone::primary), "privacy-text");
    ViewStyle::makeSelectable(*privacyText_);
    privacy_->content().addWidget(privacyText_);
    connect(privacy_, &CollapsibleSection::toggledByUser, privacy_,
            &CollapsibleSection::setExpanded);

    auto* content = new QWidget;
    auto* contentColumn = column(content, 0);
    contentColumn->addWidget(main);
    auto* privacyBlock = new QWidget(content);
    column(privacyBlock, 0)->setContentsMargins(padding, 0, padding, padding);
    privacyBlock->layout()->addWidget(privacy_);
    contentColumn->addWidget(privacyBlock);
    contentColumn->addStretch(1);

    scroll_ = named(new QScrollArea(this), "scroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own (a nameless "filler" to a screen reader): it
    // scrolls to whatever in it takes the focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(content);
    column(this, 0)->addWidget(scroll_);

    connect(&model_, &MirrorModel::changed, this, &ConnectionView::changed);
    applyFonts();
    refresh();
}

ConnectionView::~ConnectionView() = default;

QWidget* ConnectionView::buildStatus()
{
    auto* section = named(new QWidget, "status-section");
    auto* layout = column(section, 10);

    deviceName_ = named(ViewStyle::label(section, Text::headline, Tone::primary), "device-name");
    layout->addWidget(deviceName_);

    auto* statusRow = new QWidget(section);
    // The dot sits on the first line of the status, however many lines it wraps to.
    dotColumn_ = new QWidget(statusRow);
    auto* dotLayout = column(dotColumn_, 0);
    dot_ = named(new StatusDot(dotColumn_), "status-dot");
    dotLayout->addWidget(dot_);
    dotLayout->addStretch(1);
    status_ = named(ViewStyle::label(statusRow, Text::callout, Tone::primary), "status-text");
    // Reachable with Tab while work disables the sections below it.
    status_->setFocusPolicy(Qt::TabFocus);
    AccessibleRoles::markAlert(*status_);
    auto* statusLine = row(statusRow, 7);
    statusLine->addWidget(dotColumn_);
    statusLine->addWidget(status_, 1);
    layout->addWidget(statusRow);

    actionRow_ = named(new QWidget(section), "action-row");
    auto* actions = row(actionRow_, 12);
    mainAction_ = named(new QPushButton(actionRow_), "mirror-action");
    progress_ = named(new QProgressBar(actionRow_), "progress");
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(64);
    progress_->setMaximumHeight(8);
    actions->addWidget(mainAction_);
    actions->addWidget(progress_);
    actions->addStretch(1);
    layout->addWidget(actionRow_);
    connect(mainAction_, &QPushButton::clicked, this, &ConnectionView::mainAction);

    shortcutNote_ =
        named(ViewStyle::label(section, Text::caption, Tone::secondary), "shortcut-note");
    layout->addWidget(shortcutNote_);
    // What the tools check found, with how to mend it and the download that does.
    toolsNote_ = named(new ToolsNote(model_, section), "tools");
    layout->addWidget(toolsNote_);
    // Settings that could not be saved, and why.
    settingsNote_ =
        named(ViewStyle::label(section, Text::caption, Tone::error), "settings-note");
    layout->addWidget(settingsNote_);
    forget_ = named(new QPushButton(section), "forget-phone");
    layout->addWidget(forget_, 0, Qt::AlignLeft);
    connect(forget_, &QPushButton::clicked, this, &ConnectionView::askToForget);
    return section;
}

QWidget* ConnectionView::buildConnection()
{
    connection_ = named(new QWidget, "connection-section");
    auto* layout = column(connection_, 14);
    pairing_ = new PairingSection(model_, connection_);
    layout->addWidget(pairing_);

    manual_ = named(new CollapsibleSection(8, connection_), "manual-section");
    manual_->content().setSpacing(10);
    connectHelp_ = ViewStyle::label(manual_, Text::body, Tone::secondary);
    connectionAddress_ = named(new QLineEdit(manual_), "connection-address");
    connectionAddressError_ =
        named(ViewStyle::label(manual_, Text::caption, Tone::error), "connection-address-error");
    connect_ = named(new QPushButton(manual_), "connect");
    manual_->content().addWidget(connectHelp_);
    manual_->content().addWidget(connectionAddress_);
    manual_->content().addWidget(connectionAddressError_);
    AccessibleRoles::markAlert(*connectionAddressError_);
    manual_->content().addWidget(connect_, 0, Qt::AlignLeft);
    layout->addWidget(manual_);

    connect(manual_, &CollapsibleSection::toggledByUser, &model_, &MirrorModel::setShowManual);
    connect(connectionAddress_, &QLineEdit::textEdited, &model_,
            &MirrorModel::setConnectionAddress);
    // Return in the address field does not connect: only the button does.
    connect(connect_, &QPushButton::clicked, this, [this] {
        lastForm_ = Form::connection;
        model_.connectManually();
    });
    connect(pairing_, &PairingSection::submitted, this, [this] { lastForm_ = Form::pairing; });
    return connection_;
}

QWidget* ConnectionView::buildOptions()
{
    auto* section = named(new QWidget, "options-section");
    auto* layout = column(section, 7);
    optionsHeading_ = ViewStyle::label(section, Text::headline, Tone::primary);
    nextSession_ = ViewStyle::label(section, Text::caption, Tone::secondary);
    layout->addWidget(optionsHeading_);
    layout->addWidget(nextSession_);

    auto option = [&](const char* name, void (MirrorModel::*write)(bool)) {
        auto* box = named(new QCheckBox(section), name);
        connect(box, &QCheckBox::clicked, &model_, write);
        layout->addWidget(box);
        return box;
    };
    audio_ = option("option-audio", &MirrorModel::setForwardAudio);
    screenOff_ = option("option-screen-off", &MirrorModel::setTurnPhoneScreenOff);
    alwaysOnTop_ = option("option-always-on-top", &MirrorModel::setAlwaysOnTop);
    physicalKeyboard_ = option("option-physical-keyboard", &MirrorModel::setUsePhysicalKeyboard);

    keyboardSettings_ = new KeyboardSettingsButton(model_, section);
    layout->addWidget(keyboardSettings_, 0, Qt::AlignLeft);
    inputNote_ = named(ViewStyle::label(section, Text::caption, Tone::secondary), "input-note");
    layout->addWidget(inputNote_);
    notifications_ = option("option-notifications", &MirrorModel::setShowNotifications);
    return section;
}

QWidget* ConnectionView::buildDiagnostics()
{
    diagnostics_ = named(new QWidget, "diagnostics");
    auto* layout = column(diagnostics_, 7);
    diagnosticsHeading_ = ViewStyle::label(diagnostics_, Text::headline, Tone::primary);
    diagnosticsText_ =
        named(ViewStyle::label(diagnostics_, Text::caption, Tone::secondary), "diagnostics-text");
    diagnosticsText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copy_ = named(new QPushButton(diagnostics_), "diagnostics-copy");
    layout->addWidget(diagnosticsHeading_);
    layout->addWidget(diagnosticsText_);
    layout->addWidget(copy_, 0, Qt::AlignLeft);
    connect(copy_, &QPushButton::clicked, this, &ConnectionView::copyDiagnostics);
    return diagnostics_;
}

void ConnectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The user may have mended a tool since the last look.
    model_.checkTools();
    if (!discoveryKey_)
        startPairingDiscovery();
}

bool ConnectionView::event(QEvent* event)
{
    // The desktop's font or colours changed: the text roles derive from them.
    if (event->type() == QEvent::ApplicationFontChange ||
        event->type() == QEvent::ApplicationPaletteChange)
        applyFonts();
    return QWidget::event(event);
}

void ConnectionView::applyFonts()
{
    ViewStyle::refresh(*this);
    const int titleHeight = title_->fontMetrics().height();
    icon_->setPixmap(PhonePicture::icon(PhonePicture::Kind::idle)
                         .pixmap(QSize(titleHeight, titleHeight), devicePixelRatioF()));
    const int dotTop = (status_->fontMetrics().height() - dot_->sizeHint().height()) / 2;
    dotColumn_->layout()->setContentsMargins(0, qMax(0, dotTop), 0, 0);
    ViewStyle::setProminent(*mainAction_, opens());
}

void ConnectionView::changed(MirrorModel::Property property)
{
    if (property == MirrorModel::Property::status)
        reactToStatus();
    if (property == MirrorModel::Property::showPairing && discoveryKey_ &&
        *discoveryKey_ != model_.showPairing())
        startPairingDiscovery();
    refresh();
}

const char* ConnectionView::shortcutNoteKey(bool available) const
{
    if (available)
        return "shortcut.help";
    switch (desktop_) {
    case DesktopEnvironment::gnome:
        return "shortcut.unavailable.gnome";
    case DesktopEnvironment::kde:
        return "shortcut.unavailable.kde";
    case DesktopEnvironment::other:
        break;
    }
    return "shortcut.unavailable";
}

void ConnectionView::refresh()
{
    auto text = [this](const char* key) { return model_.text(QLatin1String(key)); };
    const MirrorPresentation shown = MirrorPresentation::of(model_);
    const auto& deviceName = model_.deviceName();

    setWindowTitle(text("title"));
    title_->setText(text("title"));

    deviceName_->setVisible(deviceName.has_value());
    deviceName_->setText(deviceName.value_or(QString()));
    dot_->setTone(shown.tone);
    status_->setText(model_.text(shown.statusKey));

    // Before Cancel hides, or Qt would hand its focus to the next stop.
    if (shown.connectionSectionEnabled)
        setConnectionEnabled(true);
    actionRow_->setVisible(shown.actionShown);
    mainAction_->setText(model_.text(shown.actionKey));
    // Greyed out for the tools alone, unlike the tray's item: the window has
    // no line on a missing external display, so Open stays live and its
    // refusal says why in the status line. Without tools the status line and
    // the tools note say why.
    ViewStyle::setProminent(*mainAction_, shown.action == MirrorPresentation::Action::open);
    mainAction_->setEnabled(!shown.openBlockedByTools);
    progress_->setVisible(shown.progressShown);
    // Indeterminate only while shown: a hidden busy bar would keep animating.
    progress_->setRange(0, shown.progressShown ? 0 : 1);
    progress_->setAccessibleName(text("status.working"));
    // Without a shortcut, how to bind one is said from the first run on:
    // on a desktop without a tray, a key may be the only quick way in.
    shortcutNote_->setVisible(deviceName.has_value() || !model_.shortcutAvailable());
    shortcutNote_->setText(text(shortcutNoteKey(model_.shortcutAvailable())));
    toolsNote_->refresh();
    const QString settingsNote = model_.settingsNote();
    settingsNote_->setVisible(!settingsNote.isEmpty());
    settingsNote_->setText(settingsNote);
    forget_->setVisible(deviceName.has_value());
    forget_->setText(text("forget.action"));

    // After Cancel shows, to wait on it.
    setConnectionEnabled(shown.connectionSectionEnabled);
    manual_->setTitle(text("connect.heading"));
    manual_->setExpanded(model_.showManual());
    connectHelp_->setText(text("connect.help"));
    connectionAddress_->setPlaceholderText(text("connect.address"));
    connectionAddress_->setAccessibleName(text("connect.address"));
    ViewStyle::syncText(*connectionAddress_, model_.connectionAddress());
    connect_->setText(text("action.connect"));
    connectionAddressError_->setText(text("error.address"));
    QWidget* refused = refusedAddressField();
    AccessibleRoles::showError(*connectionAddressError_, *connectionAddress_,
                               refused == connectionAddress_);
    pairing_->setAddressErrorShown(refused && refused == pairing_->addressField());

    optionsHeading_->setText(text("mirror.options"));
    nextSession_->setText(text("mirror.next_session"));
    audio_->setText(text("mirror.audio"));
    audio_->setChecked(model_.forwardAudio());
    screenOff_->setText(text("mirror.screen_off"));
    screenOff_->setChecked(model_.turnPhoneScreenOff());
    alwaysOnTop_->setText(text("mirror.always_on_top"));
    alwaysOnTop_->setChecked(model_.alwaysOnTop());
    physicalKeyboard_->setText(text("input.physical_keyboard"));
    // An old scrcpy has no physical-keyboard mode: the switch says why it is off.
    const bool keyboard = model_.physicalKeyboardAvailable();
    physicalKeyboard_->setEnabled(keyboard);
    physicalKeyboard_->setChecked(keyboard && model_.usePhysicalKeyboard());
    keyboardSettings_->setVisible(shown.keyboardSettingsShown);
    keyboardSettings_->retranslate();
    notifications_->setText(text("mirror.notifications"));
    notifications_->setChecked(model_.showNotifications());
    inputNote_->setText(text(!keyboard                       ? "input.keyboard_unavailable"
                             : model_.usePhysicalKeyboard() ? "input.physical_help"
                                                            : "input.standard_help"));

    const auto diagnostics = model_.diagnosticText();
    diagnosticsSeparator_->setVisible(diagnostics.has_value());
    diagnostics_->setVisible(diagnostics.has_value());
    diagnosticsHeading_->setText(text("diagnostic.heading"));
    diagnosticsText_->setText(diagnostics.value_or(QString()));
    copy_->setText(text("diagnostic.copy"));

    privacy_->setTitle(text("privacy.label"));
    privacyText_->setText(model_.privacyText());
    ViewStyle::padButtons(*this);
}

QWidget* ConnectionView::refusedAddressField() const
{
    const auto error = model_.status().error();
    if (!error || *error != MirrorError::invalidAddress)
        return nullptr;
    switch (lastForm_) {
    case Form::connection: return connectionAddress_;
    case Form::pairing: return pairing_->addressField();
    case Form::none: break;
    }
    return nullptr;
}

void ConnectionView::revealAddressError()
{
    // After the layout has placed the error line under its field.
    QTimer::singleShot(0, this, [this] {
        QWidget* field = refusedAddressField();
        if (!field)
            return;
        scroll_->ensureWidgetVisible(field, 0, field->height() * 3);
        field->setFocus(Qt::OtherFocusReason);
    });
}

void ConnectionView::setConnectionEnabled(bool enabled)
{
    if (enabled == connection_->isEnabled())
        return;
    QWidget* focus = window() ? window()->focusWidget() : nullptr;
    if (!enabled) {
        // The focus waits on what stays usable (Cancel, or the status).
        if (focus && connection_->isAncestorOf(focus)) {
            focusBeforeBusy_ = focus;
            QWidget* stays = mainAction_->isVisibleTo(this) ? static_cast<QWidget*>(mainAction_)
                                                            : status_;
            stays->setFocus(Qt::OtherFocusReason);
        }
        connection_->setEnabled(false);
        return;
    }
    connection_->setEnabled(true);
    // Back where it was, unless the user moved it meanwhile.
    const QPointer<QWidget> back = std::exchange(focusBeforeBusy_, nullptr);
    if (back && back->isEnabled() && back->isVisible() &&
        (!focus || focus == mainAction_ || focus == status_))
        back->setFocus(Qt::OtherFocusReason);
}

void ConnectionView::reactToStatus()
{
    const MirrorStatus status = model_.status();
    if (status == reactedStatus_)
        return;
    reactedStatus_ = status;
    // Each new status is spoken, but for a refused address: the error line
    // under its field says the same.
    if (status.error() != MirrorError::invalidAddress)
        QTimer::singleShot(0, status_, [label = status_] { AccessibleRoles::announce(*label); });
    if (!status.error())
        return;
    // Opens the section that helps with the error; never closes one.
    switch (status.error()->value()) {
    case MirrorError::pairingAddressNeeded:
        model_.setShowPairing(true);
        model_.setShowPairingAddress(true);
        break;
    case MirrorError::noDevice:
        if (!model_.deviceName())
            model_.setShowPairing(true);
        break;
    case MirrorError::connectAddressNeeded: model_.setShowManual(true); break;
    case MirrorError::identityNeeded: model_.setShowPairing(true); break;
    case MirrorError::invalidAddress: revealAddressError(); break;
    default: break;
    }
}

bool ConnectionView::opens() const
{
    return MirrorPresentation::of(model_).action == MirrorPresentation::Action::open;
}

void ConnectionView::mainAction()
{
    if (!opens())
        model_.closeMirror();
    else if (requestMirror_)
        requestMirror_();
}

void ConnectionView::askToForget()
{
    auto text = [this](const char* key) { return model_.text(QLatin1String(key)); };
    // Window-modal and not blocking: the event loop, and the mirror, go on.
    auto* box = named(new QMessageBox(this), "forget-confirmation");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(text("title"));
    box->setText(text("forget.question").arg(model_.deviceName().value_or(QString())));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(text("forget.help"));
    auto* forget = named(box->addButton(text("forget.confirm"), QMessageBox::DestructiveRole),
                         "forget-confirm");
    auto* cancel = named(box->addButton(text("action.cancel"), QMessageBox::RejectRole),
                         "forget-cancel");
    box->setDefaultButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    connect(forget, &QPushButton::clicked, &model_, &MirrorModel::forgetPhone);
    box->open();
}

void ConnectionView::copyDiagnostics()
{
    // Exactly what the view shows, not a fresh translation.
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(diagnosticsText_->text());
}

void ConnectionView::startPairingDiscovery()
{
    discoveryKey_ = model_.showPairing();
    discovery_.retire();
    discovery_ = Operation<void>::start(pairingDiscovery(model_));
}

} // namespace lumatra
