#include "QRCodeView.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace lumatra {

namespace {

constexpr int quietZone = 4; // modules of white around the symbol

} // namespace

QRCodeView::QRCodeView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QRCodeView::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    update();
}

QImage QRCodeView::render(const QString& text, int side)
{
    const QByteArray bytes = text.toUtf8();
    // Level M: what phone cameras read reliably off a screen.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    const int modules = code->width + 2 * quietZone;
    const int module = std::max(1, side / modules);
    QImage image(modules * module, modules * module, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each byte is the module's colour; the rest is metadata.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quietZone) * module, (y + quietZone) * module, module, module,
                                 Qt::black);
        }
    }
    return image;
}

void QRCodeView::paintEvent(QPaintEvent*)
{
    if (text_.isEmpty())
        return;
    // Rendered in device pixels, then shown 1:1, so no module is ever resampled.
    const qreal ratio = devicePixelRatioF();
    const int side = static_cast<int>(std::min(width(), height()) * ratio);
    QImage image = render(text_, side);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    const QSizeF shown = image.deviceIndependentSize();
    QPainter painter(this);
    painter.drawImage(QPointF(std::floor((width() - shown.width()) / 2),
                              std::floor((height() - shown.height()) / 2)),
                      image);
}

} // namespace lumatra
