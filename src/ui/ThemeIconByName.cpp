#include "ThemeIconByName.h"

namespace lumatra {

QIcon ThemeIconByName::icon(const QString& name)
{
    return QIcon(new ThemeIconByName(name));
}

ThemeIconByName::ThemeIconByName(QString name)
    : name_(std::move(name))
{
}

QIcon& ThemeIconByName::themed()
{
    if (!themed_)
        themed_ = QIcon::fromTheme(name_);
    return *themed_;
}

void ThemeIconByName::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                            QIcon::State state)
{
    themed().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize ThemeIconByName::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return themed().actualSize(size, mode, state);
}

QPixmap ThemeIconByName::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return themed().pixmap(size, mode, state);
}

QList<QSize> ThemeIconByName::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return themed().availableSizes(mode, state);
}

} // namespace lumatra
