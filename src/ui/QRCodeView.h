#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace lumatra {

// Shows a QR code as sharp as the screen allows: every module is a whole
// number of device pixels, drawn without smoothing, inside the quiet zone
// of four modules the scanners need. Shows nothing while it has no text.
class QRCodeView : public QWidget {
    Q_OBJECT

public:
    explicit QRCodeView(QWidget* parent = nullptr);

    // The text to encode; empty: nothing.
    void setText(const QString& text);
    const QString& text() const { return text_; }

    // `text` as a black-on-white image whose side is at most `side` pixels,
    // with the largest whole module size that fits (at least 1). A null image
    // when the text does not fit in a QR code.
    static QImage render(const QString& text, int side);

    QSize sizeHint() const override { return {180, 180}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace lumatra
