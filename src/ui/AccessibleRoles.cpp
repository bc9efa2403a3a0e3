#include "AccessibleRoles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace lumatra {

namespace {

constexpr const char* expandedProperty = "lumatraExpanded";
constexpr const char* alertProperty = "lumatraAlert";

// A header button that can be expanded; pressing it toggles.
class HeaderAccessible : public QAccessibleWidget {
public:
    explicit HeaderAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = widget()->property(expandedProperty).toBool();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QAbstractButton*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
    }
};

// A line of text spoken as it shows: an error, the status.
class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (widget->property(expandedProperty).isValid() && qobject_cast<QAbstractButton*>(widget))
        return new HeaderAccessible(widget);
    if (widget->property(alertProperty).toBool() && qobject_cast<QLabel*>(widget))
        return new AlertAccessible(widget);
    return nullptr;
}

} // namespace

void AccessibleRoles::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void AccessibleRoles::setExpanded(QWidget& header, bool expanded)
{
    install();
    const QVariant before = header.property(expandedProperty);
    header.setProperty(expandedProperty, expanded);
    if (before.isValid() && before.toBool() == expanded)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    QAccessibleStateChangeEvent event(&header, changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleRoles::markAlert(QWidget& label)
{
    install();
    label.setProperty(alertProperty, true);
}

void AccessibleRoles::announce(QWidget& label)
{
    // Never from a closed window: a screen reader would speak it all the same.
    if (!label.isVisible())
        return;
    // What a screen reader speaks a notification on: it becoming showing.
    QAccessibleEvent event(&label, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

void AccessibleRoles::showError(QLabel& error, QWidget& field, bool shown)
{
    // Already when the line shows and is spoken, so that the field says it too.
    field.setAccessibleDescription(shown ? error.text() : QString());
    error.setVisible(shown);
}

} // namespace lumatra
