#include "CollapsibleSection.h"

#include "AccessibleRoles.h"

#include <QKeyEvent>

#include <QToolButton>
#include <QVBoxLayout>

namespace lumatra {

CollapsibleSection::CollapsibleSection(int spacing, QWidget* parent)
    : QWidget(parent)
    , header_(new QToolButton(this))
    , body_(new QWidget(this))
    , content_(new QVBoxLayout(body_))
{
    header_->setAutoRaise(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The owner decides: setExpanded follows.
    connect(header_, &QToolButton::clicked, this, [this] { emit toggledByUser(!isExpanded()); });

    // The content sits under the title's text, past the arrow.
    content_->setContentsMargins(header_->iconSize().width(), 0, 0, 0);
    content_->setSpacing(spacing);
    body_->setVisible(false);
    AccessibleRoles::setExpanded(*header_, false);
    // Return toggles like Space, as on any disclosure button.
    header_->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(header_, 0, Qt::AlignLeft);
    column->addWidget(body_);
}

void CollapsibleSection::setTitle(const QString& title)
{
    header_->setText(title);
}

QString CollapsibleSection::title() const { return header_->text(); }

bool CollapsibleSection::isExpanded() const { return !body_->isHidden(); }

void CollapsibleSection::setExpanded(bool expanded)
{
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    body_->setVisible(expanded);
    AccessibleRoles::setExpanded(*header_, expanded);
}

bool CollapsibleSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            header_->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumatra
