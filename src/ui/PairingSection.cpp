#include "PairingSection.h"

#include "CollapsibleSection.h"
#include "ViewStyle.h"
#include "controller/MirrorModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumatra {

namespace {

// Automation looks controls up by these names.
void identify(QWidget& widget, const char* identifier)
{
    widget.setObjectName(QLatin1String(identifier));
    widget.setAccessibleName(QLatin1String(identifier));
}

} // namespace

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
{
    section_->setObjectName(QStringLiteral("pairing-section"));
    manual_->setObjectName(QStringLiteral("pairing-manual"));
    identify(*code_, "pairing-code");
    identify(*codeError_, "pairing-code-error");
    identify(*submit_, "pairing-submit");
    identify(*address_, "pairing-address");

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

    QVBoxLayout& content = section_->content();
    content.setSpacing(10);
    content.addWidget(help_);
    content.addWidget(keepOpen_);
    content.addWidget(codeGroup);
    content.addWidget(submit_, 0, Qt::AlignLeft);
    content.addWidget(manual_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(section_);

    connect(section_, &CollapsibleSection::toggledByUser, &model_, &MirrorModel::setShowPairing);
    connect(manual_, &CollapsibleSection::toggledByUser, &model_,
            &MirrorModel::setShowPairingAddress);
    connect(code_, &QLineEdit::textEdited, &model_, &MirrorModel::setCode);
    connect(address_, &QLineEdit::textEdited, &model_, &MirrorModel::setPairingAddress);
    connect(code_, &QLineEdit::returnPressed, this, &PairingSection::submit);
    connect(address_, &QLineEdit::returnPressed, this, &PairingSection::submit);
    connect(submit_, &QPushButton::clicked, this, &PairingSection::submit);
    connect(&model_, &MirrorModel::changed, this, &PairingSection::refresh);
    refresh();
}

void PairingSection::submit()
{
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
    code_->setAccessibleDescription(codeLabel);
    ViewStyle::syncText(*code_, model_.code());
    const QString codeError = model_.text(QStringLiteral("error.code"));
    codeError_->setText(codeError);
    codeError_->setAccessibleDescription(codeError);
    codeError_->setVisible(model_.showPairingCodeError() && !model_.hasValidPairingCode());
    const QString pair = model_.text(QStringLiteral("action.pair"));
    submit_->setText(pair);
    submit_->setAccessibleDescription(pair);

    manual_->setTitle(model_.text(QStringLiteral("pair.manual")));
    manual_->setExpanded(model_.showPairingAddress());
    addressHelp_->setText(model_.text(QStringLiteral("pair.address_help")));
    const QString addressLabel = model_.text(QStringLiteral("pair.address"));
    address_->setPlaceholderText(addressLabel);
    address_->setAccessibleDescription(addressLabel);
    ViewStyle::syncText(*address_, model_.pairingAddress());
}

} // namespace lumatra
