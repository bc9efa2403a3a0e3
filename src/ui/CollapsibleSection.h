#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace lumatra {

// A titled section whose content shows only while it is expanded. The owner
// decides the expansion: a click on the title only reports `toggledByUser`
// with the wished state, and `setExpanded` shows or hides the content. The
// header tells screen readers whether it is expanded, and toggles with Space
// and Return.
class CollapsibleSection : public QWidget {
    Q_OBJECT

public:
    // `spacing`: between the title and the content, and between content items.
    explicit CollapsibleSection(int spacing, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    bool isExpanded() const;
    void setExpanded(bool expanded);
    // Where the content goes.
    QVBoxLayout& content() { return *content_; }
    QToolButton& header() { return *header_; }

signals:
    void toggledByUser(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* header_;
    QWidget* body_;
    QVBoxLayout* content_;
};

} // namespace lumatra
