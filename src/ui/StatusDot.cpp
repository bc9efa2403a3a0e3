/*
 * Paints a circle whose colour follows the tone. setTone() only stores the tone and schedules a
 * repaint; color() is worked out during painting, so the accent case uses the palette current at
 * that moment.
 */
#include "StatusDot.h"

#include "ViewStyle.h"

#include <QPainter>

namespace lumatra {

StatusDot::StatusDot(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void StatusDot::setTone(Tone tone)
{
    if (tone_ == tone)
        return;
    tone_ = tone;
    update();
}

QColor StatusDot::color() const
{
    switch (tone_) {
    case Tone::mirroring: return ViewStyle::mirroringColor();
    case Tone::error: return QColor(0xf0, 0x8a, 0x00);
    case Tone::accent: break;
    }
    return palette().color(QPalette::Highlight);
}

QSize StatusDot::sizeHint() const
{
    // 7 points at the design's 13-point text, scaled with the desktop font.
    const int side = qMax(7, qRound(fontMetrics().height() * 0.45));
    // A font height of 20 gives 9; a height of 14 gives 6.3, rounded to 6 and raised to the
    // minimum of 7.
    return {side, side};
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    const int side = qMin(width(), height());
    painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

} // namespace lumatra
