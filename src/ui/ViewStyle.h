#pragma once

#include <QColor>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lumatra::ViewStyle {

// The window's text roles, sized from the desktop's font so the layout
// follows it.
enum class Text { title, headline, subheadline, callout, body, caption };
enum class Tone { primary, secondary, error };

// Gives `widget` a text role and tone; `refresh` applies them again after the
// desktop's font or palette changed.
void apply(QWidget& widget, Text text, Tone tone = Tone::primary);
void refresh(QWidget& root);

// A plain-text label that wraps, with a role and tone.
QLabel* label(QWidget* parent, Text text, Tone tone);

// Text to copy from: selectable with the mouse and, once Tab reaches it,
// with the keyboard (a label's own focus policy takes clicks only).
void makeSelectable(QLabel& label);

// Shows `text` in `field`, leaving the cursor alone when it already does.
void syncText(QLineEdit& field, const QString& text);

// The filled look of the one main action of a group, or the plain one.
void setProminent(QPushButton& button, bool prominent = true);

// Gives every push button under `root` room beside its label, as desktop
// toolkits do (an em each side); call again after their texts changed.
void padButtons(QWidget& root);

QColor mirroringColor();
QColor errorColor();

// The WCAG contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b);

} // namespace lumatra::ViewStyle
