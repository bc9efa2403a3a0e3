#pragma once

class QLabel;
class QWidget;

namespace lumatra {

// What the window's own widgets tell a screen reader beyond Qt's defaults,
// through accessible interfaces of their own: a section header says whether
// it is expanded, and an alert (an error line, the status) is spoken as it
// shows. `install` adds the factory once; the widgets are marked here.
//
// An alert has Qt's Notification role: AT-SPI's "notification", which Orca
// speaks as it becomes showing (AT-SPI's "alert" is an alert dialog, spoken
// only in some applications' scripts; browsers and GTK give ARIA and GTK
// alerts the notification role too). Qt's AT-SPI bridge drops Alert events,
// and Qt 6.4 has no announcement event nor live regions.
class AccessibleRoles {
public:
    static void install();
    // The widget (a section's header button) reports `expanded`; a change
    // is told to screen readers.
    static void setExpanded(QWidget& header, bool expanded);
    // The widget (a label) is an alert: spoken when it shows.
    static void markAlert(QWidget& label);
    // Has the alert in `label`, already showing, spoken again (its text
    // changed); nothing while its window is closed.
    static void announce(QWidget& label);
    // Shows or hides `field`'s error line (an alert, spoken as it appears);
    // while it shows, the field carries it as its description.
    static void showError(QLabel& error, QWidget& field, bool shown);
};

} // namespace lumatra
