#pragma once

#include "controller/MirrorPresentation.h"

#include <QString>
#include <QWidget>

namespace lumatra {

// The small filled circle before the status line, in the presentation's tone:
// green while a mirror runs, orange for an error status, the desktop's accent
// colour otherwise. Decoration only: the status text beside it says the same
// in words.
class StatusDot : public QWidget {
    Q_OBJECT

public:
    using Tone = MirrorPresentation::Tone;

    explicit StatusDot(QWidget* parent = nullptr);

    Tone tone() const { return tone_; }
    void setTone(Tone tone);
    QColor color() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone tone_ = Tone::accent;
};

} // namespace lumatra
