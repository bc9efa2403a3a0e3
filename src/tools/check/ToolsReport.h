#pragma once

#include "AppInstallation.h"
#include "ToolVersion.h"
#include "ToolsPlace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumatra {

// What one tool's version command showed.
struct ToolProbe {
    enum class State {
        missing, // no executable file at its place
        broken,  // there, but it did not run, failed or hung
        running, // answered; `version` is none when its answer was unreadable
    };
    State state = State::missing;
    std::optional<ToolVersion> version;

    // The version for a text, "?" when unreadable.
    QString versionText() const { return version ? version->text() : QStringLiteral("?"); }

    friend bool operator==(const ToolProbe&, const ToolProbe&) = default;
};

// The tools check: what the tools in use are, where they were found, and
// what they allow. An unreadable version is given the benefit of the doubt: only a
// version known to be too old takes a feature away.
struct ToolsReport {
    // One finding, as a text key and the values its text is filled with
    // (%1, %2...): what is wrong and how to mend it. `blocking` findings
    // leave no usable mirror; the others take a feature away.
    struct Problem {
        QString key;
        QStringList arguments;
        bool blocking = false;

        friend bool operator==(const Problem&, const Problem&) = default;
    };

    static constexpr ToolVersion adbPairing{30, 0, 0};    // "pair", "mdns services"
    static constexpr ToolVersion scrcpyMirror{2, 0, 0};   // "--no-audio"
    static constexpr ToolVersion scrcpyKeyboard{2, 4, 0}; // "--keyboard=uhid|sdk"

    // Which place the tools in use come from, and how Lumatra was installed.
    ToolsPlace::Kind place = ToolsPlace::Kind::application;
    QString folder;
    AppInstallation installation;
    QString adbPath;
    QString scrcpyPath;
    QString serverFilePath;
    ToolProbe adb;
    ToolProbe scrcpy;
    bool serverFilePresent = false;
    // The application folder's scrcpy is a link to a system package's file
    // (the package links Debian's scrcpy): installing that package mends it.
    bool scrcpyPackaged = false;

    // Pairing over Wi-Fi and adb's own list of announced services.
    bool canPair() const;
    // scrcpy takes the keyboard mode option (and so the physical keyboard).
    bool keyboardOption() const;
    // Everything a mirror needs: adb and scrcpy run, scrcpy is new enough,
    // and its server file is there.
    bool mirrorUsable() const;
    // Nothing is wrong: a mirror runs, pairing and the keyboard mode work.
    bool complete() const { return rank() == 7; }
    // How much these tools allow, for choosing between two places: a usable
    // mirror first, then pairing, then the keyboard mode.
    int rank() const { return (mirrorUsable() ? 4 : 0) + (canPair() ? 2 : 0) + (keyboardOption() ? 1 : 0); }
    // These tools, or the application folder's, are the ones to use: the
    // user's folder serves only where it allows more.
    static const ToolsReport& preferred(const ToolsReport& application, const ToolsReport& user)
    {
        return user.rank() > application.rank() ? user : application;
    }
    // Every finding, adb's first, then scrcpy's, then the server file's.
    QList<Problem> problems() const;

    friend bool operator==(const ToolsReport&, const ToolsReport&) = default;
};

} // namespace lumatra
