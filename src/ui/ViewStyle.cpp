#include "ViewStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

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
    case Tone::secondary: {
        // Between the text and the window colour, but 4.5:1 on the window in
        // the default light palette and in a dark one.
        const QColor text = palette.color(QPalette::WindowText);
        const QColor window = palette.color(QPalette::Window);
        return QColor::fromRgbF(text.redF() * 0.62 + window.redF() * 0.38,
                                text.greenF() * 0.62 + window.greenF() * 0.38,
                                text.blueF() * 0.62 + window.blueF() * 0.38);
    }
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

void makeSelectable(QLabel& label)
{
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label.setFocusPolicy(Qt::StrongFocus);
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
    // The highlight darkened until white text on it reads at 4.5:1 or more
    // where the style's gradient is lightest.
    QColor fill = palette.color(QPalette::Highlight);
    while (contrast(fill, Qt::white) < 9.0 && fill.value() > 40)
        fill = fill.darker(110);
    // The disabled group keeps the style's own colours, so a greyed-out main
    // action looks greyed out.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, fill);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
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

QColor errorColor() { return QColor(0xb3, 0x26, 0x1e); }

double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace lumatra::ViewStyle
