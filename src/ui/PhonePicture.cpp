/*
 * Draws the phone as vector shapes behind a QIcon, which owns the engine that icon() creates. Qt
 * asks either for paint() on its own painter or for a pixmap(), which runs the same paint() on a
 * transparent picture. Mode and state are ignored, so a disabled icon looks like a normal one.
 */
#include "PhonePicture.h"

#include <QPainter>
#include <QPainterPath>

namespace lumatra {

QIcon PhonePicture::icon(Kind kind)
{
    return QIcon(new PhonePicture(kind));
}

PhonePicture::PhonePicture(Kind kind)
    : kind_(kind)
{
}

void PhonePicture::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    const QColor ink(0x3c, 0x3c, 0x3c);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Drawn on a 64-unit square, centred in the rect.
    const int side = qMin(rect.width(), rect.height());
    // A rect 22 wide and 30 high gives side 22: the origin moves down by 4 and each unit becomes
    // 22/64 of a pixel.
    painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
    painter->scale(side / 64.0, side / 64.0);

    painter->setPen(QPen(ink, 4));
    painter->setBrush(QColor(0xf4, 0xf4, 0xf4));
    painter->drawRoundedRect(QRectF(17, 4, 30, 56), 6, 6);
    painter->setPen(Qt::NoPen);
    const bool mirroring = kind_ == Kind::mirroring;
    painter->setBrush(mirroring ? QColor(0x2f, 0x9e, 0x57) : QColor(0xc9, 0xcd, 0xd2));
    painter->drawRoundedRect(QRectF(21.5, 12, 21, 36), 1.5, 1.5);
    if (mirroring) {
        QPainterPath play;
        play.moveTo(28, 22);
        play.lineTo(39, 30);
        play.lineTo(28, 38);
        play.closeSubpath();
        painter->fillPath(play, Qt::white);
    }
    painter->setBrush(ink);
    painter->drawRoundedRect(QRectF(27, 7.5, 10, 2), 1, 1);
    painter->drawEllipse(QPointF(32, 53.5), 2.5, 2.5);
    painter->restore();
}

QPixmap PhonePicture::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap picture(size);
    // A new pixmap's contents are undefined, and paint() leaves the area around the phone
    // untouched.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(&painter, picture.rect(), mode, state);
    return picture;
}

QIconEngine* PhonePicture::clone() const
{
    return new PhonePicture(kind_);
}

QList<QSize> PhonePicture::availableSizes(QIcon::Mode, QIcon::State)
{
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
}

} // namespace lumatra
