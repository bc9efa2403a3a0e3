#pragma once

#include "files/WriteProblem.h"

#include <QString>

#include <optional>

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

    // On when the entry exists with an Exec line in its group and the
    // desktop has not switched it off (Hidden=true, or GNOME's
    // X-GNOME-Autostart-enabled=false).
    bool enabled() const;
    // Writes (and reads back) or removes the entry; false, a log line naming
    // the file and `problem` when that failed.
    bool setEnabled(bool on);
    // Why the last `setEnabled` failed; none when it did not.
    const std::optional<WriteProblem::Reason>& problem() const { return problem_; }

    // The entry's text for `executable`; none when its path cannot be written
    // into a desktop entry.
    static std::optional<QString> text(const QString& executable);
    // `program` as one word of an Exec line, quoted and escaped as desktop
    // entries require; none when it holds a control character other than a
    // line break, tab or carriage return.
    static std::optional<QString> execWord(const QString& program);

private:
    QString path_;
    QString executable_;
    std::optional<WriteProblem::Reason> problem_;
};

} // namespace lumatra
