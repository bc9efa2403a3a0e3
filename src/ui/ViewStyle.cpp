#include "ViewStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace lumatra::ViewStyle {

namespace {

constexpr const char* textProperty = "lumatraText";
constexpr const char* toneProperty = "lumatraTone";

QFont fontFor(Text text)
{
    QFont font = QApplication::font();
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    auto sized = [&](qreal factor, QFont::Weight weight) {
        font.setPointSizeF(base * factor);
        font.setWeight(weight);
        return font;
    };
    switch (text) {
    case Text::title: return sized(1.7, QFont::DemiBold);
    case Text::headline: return sized(1.1, QFont::DemiBold);
    case Text::subheadline: return sized(0.95, QFont::Medium);
    case Text::callout: return sized(1.0, QFont::Normal);
    case Text::body: return sized(1.0, QFont::Normal);
    case Text::caption: return sized(0.88, QFont::Normal);
    }
    return font;
}

QColor colorFor(Tone tone, const QPalette& palette)
{
    switch (tone) {
    case Tone::primary: return palette.color(QPalette::WindowText);
    case Tone::secondary: return palette.color(QPalette::PlaceholderText);
    case Tone::error: return errorColor();
    }
    return palette.color(QPalette::WindowText);
}

void style(QWidget& widget)
{
    const QVariant text = widget.property(textProperty);
    if (!text.isValid())
        return;
    widget.setFont(fontFor(static_cast<Text>(text.toInt())));
    const auto tone = static_cast<Tone>(widget.property(toneProperty).toInt());
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colorFor(tone, QApplication::palette()));
    widget.setPalette(palette);
}

} // namespace

void apply(QWidget& widget, Text text, Tone tone)
{
    widget.setProperty(textProperty, static_cast<int>(text));
    widget.setProperty(toneProperty, static_cast<int>(tone));
    style(widget);
}

void refresh(QWidget& root)
{
    style(root);
    for (QWidget* child : root.findChildren<QWidget*>())
        style(*child);
}

QLabel* label(QWidget* parent, Text text, Tone tone)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    apply(*label, text, tone);
    return label;
}

void syncText(QLineEdit& field, const QString& text)
{
    if (field.text() != text)
        field.setText(text);
}

void setProminent(QPushButton& button, bool prominent)
{
    if (!prominent) {
        button.setPalette(QPalette());
        return;
    }
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button.setPalette(palette);
}

void padButtons(QWidget& root)
{
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        const QFontMetrics metrics = button->fontMetrics();
        const int wanted = metrics.horizontalAdvance(button->text()) + 2 * metrics.height();
        button->setMinimumWidth(wanted);
    }
}

QColor mirroringColor() { return QColor(0x2f, 0xa8, 0x4f); }

QColor errorColor() { return QColor(0xd7, 0x30, 0x1f); }

} // namespace lumatra::ViewStyle
