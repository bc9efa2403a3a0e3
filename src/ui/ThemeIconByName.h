#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QString>

#include <optional>

namespace lumatra {

// An icon of the desktop's theme, known by its name alone until it is drawn
// here. A tray host that draws the menu itself takes the name with the
// menu's first layout, so the entry has its final size before the menu is
// first shown; the theme's index (which costs the idle app memory) is read
// only when Qt itself draws the icon. Main thread only.
class ThemeIconByName : public QIconEngine {
public:
    static QIcon icon(const QString& name);

    explicit ThemeIconByName(QString name);

    QString iconName() override { return name_; }
    bool isNull() override { return false; }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override { return new ThemeIconByName(name_); }
    QString key() const override { return QStringLiteral("ThemeIconByName"); }

private:
    QIcon& themed();

    QString name_;
    std::optional<QIcon> themed_;
};

} // namespace lumatra
