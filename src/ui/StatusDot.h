#pragma once

#include "controller/MirrorStatus.h"

#include <QString>
#include <QWidget>

namespace lumatra {

// The small filled circle before the status line: green while a mirror runs,
// orange for an error status, the desktop's accent colour otherwise.
// Decoration only: the status text beside it says the same in words.
class StatusDot : public QWidget {
    Q_OBJECT

public:
    enum class Tone { accent, mirroring, error };

    explicit StatusDot(QWidget* parent = nullptr);

    static Tone toneFor(bool mirroring, const MirrorStatus& status);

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
