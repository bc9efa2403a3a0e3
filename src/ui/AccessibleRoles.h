#pragma once

class QLabel;
class QWidget;

namespace lumatra {

// What the window's own widgets tell a screen reader beyond Qt's defaults,
// through accessible interfaces of their own: a section header says whether
// it is expanded, and an error line is an alert, spoken when it appears.
// `install` adds the factory once; the widgets are marked here.
class AccessibleRoles {
public:
    static void install();
    // The widget (a section's header button) reports `expanded`; a change
    // is told to screen readers.
    static void setExpanded(QWidget& header, bool expanded);
    // The widget (a label) is an alert: spoken when it shows.
    static void markAlert(QWidget& label);
    // Tells screen readers the alert now showing in `label`. Qt's AT-SPI
    // bridge drops this event: there an alert is heard as it becomes showing.
    static void announce(QWidget& label);
    // Shows or hides `field`'s error line (an alert), announcing it as it
    // appears; while it shows, the field carries it as its description.
    static void showError(QLabel& error, QWidget& field, bool shown);
};

} // namespace lumatra
