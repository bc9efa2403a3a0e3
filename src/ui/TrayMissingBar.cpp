#include "TrayMissingBar.h"

#include "ViewStyle.h"
#include "controller/MirrorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace lumatra {

TrayMissingBar::TrayMissingBar(MirrorModel& model, std::function<void()> quit, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , note_(ViewStyle::label(this, ViewStyle::Text::callout, ViewStyle::Tone::primary))
    , quit_(new QPushButton(this))
{
    setObjectName(QStringLiteral("tray-missing"));
    note_->setObjectName(QStringLiteral("tray-missing-note"));
    quit_->setObjectName(QStringLiteral("tray-missing-quit"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(27, 12, 27, 12);
    layout->setSpacing(12);
    layout->addWidget(note_, 1);
    layout->addWidget(quit_, 0, Qt::AlignVCenter);
    // Set apart from the window's content like a notice bar.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    connect(quit_, &QPushButton::clicked, this, [quit = std::move(quit)] { quit(); });
    connect(&model_, &MirrorModel::changed, this, &TrayMissingBar::retranslate);
    retranslate();
}

void TrayMissingBar::retranslate()
{
    note_->setText(model_.text(QStringLiteral("tray.missing")));
    quit_->setText(model_.text(QStringLiteral("action.quit")));
    ViewStyle::padButtons(*this);
}

} // namespace lumatra
