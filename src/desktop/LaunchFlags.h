#pragma once

#include <QString>
#include <QStringList>

namespace lumatra {

// The command line: lumatra [--external-display] [--show-connection]
// [--open-mirror] | --check-tools | --install-tools | --help | --version. Each flag is a whole argument;
// anything else is an error, so a typo is not silently ignored.
struct LaunchFlags {
    bool externalDisplay = false;
    bool showConnection = false;
    bool openMirror = false;
    bool help = false;
    bool version = false;
    bool checkTools = false;
    bool installTools = false;
    // Why the arguments are not understood; empty when they are.
    QString error;

    // `arguments` without the program name. Qt's documented command-line
    // options ("-platform wayland", "-style=fusion", "-session ID" that a
    // session manager adds, ...) are accepted and skipped: QApplication reads
    // them from the same command line.
    static LaunchFlags parse(const QStringList& arguments);
    static QString usage();

    // The three action flags, as handed to a running instance.
    QStringList arguments() const;

    friend bool operator==(const LaunchFlags&, const LaunchFlags&) = default;
};

} // namespace lumatra
