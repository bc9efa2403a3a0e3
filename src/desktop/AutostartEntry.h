#pragma once

#include <QString>

namespace lumatra {

// "Start at login": the XDG autostart entry that starts Lumatra when the user
// logs in ($XDG_CONFIG_HOME/autostart/lumatra.desktop). The file is the only
// record of the choice, so the desktop's own session settings and the menu
// always agree.
//
// Main thread; the file is small and written atomically.
class AutostartEntry {
public:
    // `executable` is the program the entry starts (this lumatra).
    explicit AutostartEntry(QString path = defaultPath(), QString executable = currentExecutable());

    static QString defaultPath();
    static QString currentExecutable();

    // On when the entry exists and the desktop has not switched it off
    // (Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false).
    bool enabled() const;
    // Writes or removes the entry; false (and a log line) when that failed.
    bool setEnabled(bool on);

    // The entry's text for `executable`.
    static QString text(const QString& executable);
    // `program` as one word of an Exec line, quoted and escaped as desktop
    // entries require.
    static QString execWord(const QString& program);

private:
    QString path_;
    QString executable_;
};

} // namespace lumatra
