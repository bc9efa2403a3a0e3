/*
 * Takes a pairing from typed code or displayed QR code to the model and keeps the widgets in step
 * with it. The controls' signals call the model's setters, its changed signal runs refresh(), and
 * refresh() writes texts, visibility and errors back. Two things live outside the model: the
 * chosen way, in the radio buttons, and the address error, in a flag set by the caller. Refresh,
 * show and hide each call followQRWay(), which turns them into single start and stop calls for the
 * QR wait.
 */
#include "PairingSection.h"

#include "CollapsibleSection.h"
#include "AccessibleRoles.h"
#include "QRCodeView.h"
#include "ViewStyle.h"
#include "controller/MirrorModel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumatra {

namespace {

// Automation looks controls up by these names; screen readers speak the
// visible labels instead (Qt 6.4 has no separate accessibility identifier).
void identify(QWidget& widget, const char* identifier)
{
    widget.setObjectName(QLatin1String(identifier));
}

} // namespace

// Members are initialised in the order the header declares them, so ways_ and qrPage_ must stay
// declared before the widgets that take them as parent.
PairingSection::PairingSection(MirrorModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , section_(new CollapsibleSection(8, this))
    , help_(ViewStyle::label(this, ViewStyle::Text::body, ViewStyle::Tone::secondary))
    , keepOpen_(ViewStyle::label(this, ViewStyle::Text::caption, ViewStyle::Tone::secondary))
    , codeLabel_(ViewStyle::label(this, ViewStyle::Text::subheadline, ViewStyle::Tone::primary))
    , code_(new QLineEdit(this))
    , codeError_(ViewStyle::label(this, ViewStyle::Text::caption, ViewStyle::Tone::error))
    , submit_(new QPushButton(this))
    , manual_(new CollapsibleSection(5, this))
    , addressHelp_(ViewStyle::label(this, ViewStyle::Text::caption, ViewStyle::Tone::secondary))
    , address_(new QLineEdit(this))
    , addressError_(ViewStyle::label(this, ViewStyle::Text::caption, ViewStyle::Tone::error))
    , unavailable_(ViewStyle::label(this, ViewStyle::Text::body, ViewStyle::Tone::secondary))
    , ways_(new QWidget(this))
    , codeWay_(new QRadioButton(ways_))
    , qrWay_(new QRadioButton(ways_))
    , codePage_(new QWidget(this))
    , qrPage_(new QWidget(this))
    , qrHelp_(ViewStyle::label(qrPage_, ViewStyle::Text::body, ViewStyle::Tone::secondary))
    , qrCode_(new QRCodeView(qrPage_))
    , qrWaiting_(ViewStyle::label(qrPage_, ViewStyle::Text::caption, ViewStyle::Tone::secondary))
    , qrNew_(new QPushButton(qrPage_))
{
    section_->setObjectName(QStringLiteral("pairing-section"));
    manual_->setObjectName(QStringLiteral("pairing-manual"));
    identify(*code_, "pairing-code");
    identify(*codeError_, "pairing-code-error");
    identify(*submit_, "pairing-submit");
    identify(*address_, "pairing-address");
    identify(*addressError_, "pairing-address-error");
    identify(*unavailable_, "pairing-unavailable");
    identify(*codeWay_, "pairing-way-code");
    identify(*qrWay_, "pairing-way-qr");
    identify(*qrCode_, "pairing-qr");
    identify(*qrNew_, "pairing-qr-new");
    codeWay_->setChecked(true);
    auto* wayGroup = new QButtonGroup(this);
    wayGroup->addButton(codeWay_);
    wayGroup->addButton(qrWay_);
    auto* wayRow = new QHBoxLayout(ways_);
    wayRow->setContentsMargins(0, 0, 0, 0);
    wayRow->setSpacing(16);
    wayRow->addWidget(codeWay_);
    wayRow->addWidget(qrWay_);
    wayRow->addStretch(1);

    AccessibleRoles::markAlert(*codeError_);
    AccessibleRoles::markAlert(*addressError_);
    code_->setEchoMode(QLineEdit::Password);
    code_->setMaximumWidth(195);
    codeLabel_->setBuddy(code_);
    ViewStyle::setProminent(*submit_);

    // A widget rather than a nested layout: a bare sub-layout of wrapping
    // labels gets its heights wrong and squeezes what follows it.
    auto* codeGroup = new QWidget(this);
    auto* codeColumn = new QVBoxLayout(codeGroup);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(5);
    codeColumn->addWidget(codeLabel_);
    codeColumn->addWidget(code_);
    codeColumn->addWidget(codeError_);

    manual_->content().setSpacing(6);
    manual_->content().addWidget(addressHelp_);
    manual_->content().addWidget(address_);
    manual_->content().addWidget(addressError_);

    auto* codeColumnPage = new QVBoxLayout(codePage_);
    codeColumnPage->setContentsMargins(0, 0, 0, 0);
    codeColumnPage->setSpacing(10);
    codeColumnPage->addWidget(help_);
    codeColumnPage->addWidget(keepOpen_);
    codeColumnPage->addWidget(codeGroup);
    // The address belongs to the attempt: above the button that sends it.
    codeColumnPage->addWidget(manual_);
    codeColumnPage->addWidget(submit_, 0, Qt::AlignLeft);

    auto* qrColumn = new QVBoxLayout(qrPage_);
    qrColumn->setContentsMargins(0, 0, 0, 0);
    qrColumn->setSpacing(8);
    qrColumn->addWidget(qrHelp_);
    qrColumn->addWidget(qrCode_, 0, Qt::AlignLeft);
    qrColumn->addWidget(qrWaiting_);
    qrColumn->addWidget(qrNew_, 0, Qt::AlignLeft);

    QVBoxLayout& content = section_->content();
    content.setSpacing(10);
    content.addWidget(unavailable_);
    content.addWidget(ways_);
    content.addWidget(codePage_);
    content.addWidget(qrPage_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(section_);

    connect(section_, &CollapsibleSection::toggledByUser, &model_, &MirrorModel::setShowPairing);
    connect(manual_, &CollapsibleSection::toggledByUser, &model_,
            &MirrorModel::setShowPairingAddress);
    // textEdited reports the user's edits and not setText(), so text that refresh() puts into the
    // fields is not sent back to the model.
    connect(code_, &QLineEdit::textEdited, &model_, &MirrorModel::setCode);
    connect(address_, &QLineEdit::textEdited, &model_, &MirrorModel::setPairingAddress);
    connect(code_, &QLineEdit::returnPressed, this, &PairingSection::submit);
    connect(address_, &QLineEdit::returnPressed, this, &PairingSection::submit);
    connect(submit_, &QPushButton::clicked, this, &PairingSection::submit);
    // The two ways exclude each other, so qrWay_ toggles on a switch in either direction and one
    // connection is enough. The model is not told of the choice, so refresh() is called here
    // instead of waiting for changed; it swaps the pages and starts or ends the QR wait.
    connect(qrWay_, &QRadioButton::toggled, this, [this] {
        // What the other way's last attempt said no longer applies.
        model_.dismissPairingError();
        refresh();
    });
    connect(qrNew_, &QPushButton::clicked, &model_, &MirrorModel::startQRPairing);
    connect(&model_, &MirrorModel::changed, this, &PairingSection::refresh);
    // Tab follows the layout: the header, the ways, the code, the address, Pair.
    QList<QWidget*> order;
    order << &section_->header() << codeWay_ << qrWay_ << code_ << &manual_->header() << address_
          << submit_ << qrNew_;
    // One chain serves both ways, since Tab passes over hidden widgets. The eight entries make
    // seven pairs, each linking a widget to the one before it.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The first fill of the texts. The widget is not visible yet, so followQRWay() finds no change
    // and asks the model for nothing.
    refresh();
}

// Qt marks the widget visible before it sends this event, so followQRWay() can go by isVisible().
// A spontaneous show, such as a minimised window being restored, leaves the focus alone, and so
// does a hidden code page: QR way chosen or pairing unavailable.
void PairingSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followQRWay();
    // The window opens ready for the code the phone shows, when it asks for one.
    if (!event->spontaneous() && model_.showPairing() && code_->isVisibleTo(this))
        code_->setFocus(Qt::OtherFocusReason);
}

void PairingSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // isVisible() is already false here after a close, which ends the wait. Minimising leaves it
    // true, so the wait goes on.
    followQRWay();
}

void PairingSection::followQRWay()
{
    // Choosing the QR way in an open section turns this from false to true and starts one wait;
    // closing the window turns it back and stops that wait.
    const bool inView =
        isVisible() && model_.showPairing() && model_.pairingAvailable() && qrWay_->isChecked();
    // refresh() comes here on each model change; without this check every change while the QR way
    // is open would ask for another code and replace the one being scanned.
    if (inView == qrInView_)
        return;
    // Stored before the call: if starting or stopping makes the model emit changed, the nested
    // refresh() finds the value up to date and returns above instead of starting again.
    qrInView_ = inView;
    // A new code each time the way comes into view; the phone pairs with that one only.
    if (inView)
        model_.startQRPairing();
    else
        model_.stopQRPairing();
}

void PairingSection::submit()
{
    // Sent before the check, so a directly connected listener knows which form was used before
    // pair() or the error flag changes the model.
    emit submitted();
    if (model_.hasValidPairingCode()) {
        model_.setShowPairingCodeError(false);
        model_.pair();
        return;
    }
    model_.setShowPairingCodeError(true);
    code_->setFocus(Qt::OtherFocusReason);
}

void PairingSection::refresh()
{
    section_->setTitle(model_.text(QStringLiteral("pair.heading")));
    section_->setExpanded(model_.showPairing());
    help_->setText(model_.text(QStringLiteral("pair.help")));
    keepOpen_->setText(model_.text(QStringLiteral("pair.keep_open")));
    const QString codeLabel = model_.text(QStringLiteral("pair.code"));
    codeLabel_->setText(codeLabel);
    code_->setAccessibleName(codeLabel);
    // Typing reaches the model through textEdited and can come back here within the same
    // keystroke; a plain setText() would then move the cursor to the end and drop the undo
    // history.
    ViewStyle::syncText(*code_, model_.code());
    const QString codeError = model_.text(QStringLiteral("error.code"));
    codeError_->setText(codeError);
    // The flag alone is not enough: after a refused submit it can still be set while the user
    // types, and the error goes once the code is valid, without another submit.
    const bool codeRefused = model_.showPairingCodeError() && !model_.hasValidPairingCode();
    AccessibleRoles::showError(*codeError_, *code_, codeRefused);
    submit_->setText(model_.text(QStringLiteral("action.pair")));

    manual_->setTitle(model_.text(QStringLiteral("pair.manual")));
    manual_->setExpanded(model_.showPairingAddress());
    addressHelp_->setText(model_.text(QStringLiteral("pair.address_help")));
    const QString addressLabel = model_.text(QStringLiteral("pair.address"));
    address_->setPlaceholderText(addressLabel);
    address_->setAccessibleName(addressLabel);
    ViewStyle::syncText(*address_, model_.pairingAddress());
    addressError_->setText(model_.text(QStringLiteral("error.address")));
    AccessibleRoles::showError(*addressError_, *address_, addressErrorShown_);

    // An adb that cannot pair: say so, and leave the address connection below as the way.
    const bool canPair = model_.pairingAvailable();
    unavailable_->setVisible(!canPair);
    unavailable_->setText(model_.text(QStringLiteral("pair.unavailable")));
    ways_->setVisible(canPair);
    codeWay_->setText(model_.text(QStringLiteral("pair.with_code")));
    qrWay_->setText(model_.text(QStringLiteral("pair.with_qr")));
    // With pairing available exactly one page shows, picked by qrWay_; without it both are hidden,
    // whatever the radio buttons say.
    codePage_->setVisible(canPair && !qrWay_->isChecked());
    qrPage_->setVisible(canPair && qrWay_->isChecked());
    qrHelp_->setText(model_.text(QStringLiteral("pair.qr_help")));
    const std::optional<QString> payload = model_.pairingQRPayload();
    qrCode_->setText(payload.value_or(QString()));
    // No code (none asked for yet, or none while a mirror runs): no blank square.
    qrCode_->setVisible(payload.has_value());
    qrCode_->setAccessibleName(model_.text(QStringLiteral("pair.qr_image")));
    qrWaiting_->setVisible(payload.has_value());
    qrWaiting_->setText(model_.text(QStringLiteral("pair.qr_waiting")));
    qrNew_->setText(model_.text(QStringLiteral("pair.qr_new")));
    ViewStyle::padButtons(*this);
    // Last, because starting or stopping the wait may change the model and run refresh() again
    // from inside; called earlier, the outer pass could overwrite the newer payload with the one
    // it had read.
    followQRWay();
}

void PairingSection::setAddressErrorShown(bool shown)
{
    // Kept for later refreshes and also applied at once, since this call does not go through the
    // model and so brings no changed signal.
    addressErrorShown_ = shown;
    AccessibleRoles::showError(*addressError_, *address_, shown);
}

QWidget* PairingSection::addressField() const
{
    return address_;
}

} // namespace lumatra
