#pragma once

#include "tools/process/Environment.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <optional>

#include <sys/types.h>

namespace lumatra::testing {

// A throw-away application folder laid out as ADBTools expects:
// libexec/lumatra/{adb,scrcpy}, share/lumatra/scrcpy-server (a dummy, readable
// file) and home/ (a private HOME: the adb server writes $HOME/.android).
//
// Both tools start out as the fake tool with no behaviour (each run is
// recorded and exits 0). `useFake` gives a tool its behaviour: either a whole
// config {"rules": [...], "default": {...}} or, as a shorthand, one behaviour
// object used for every run ({"hang": true, "exitOnTerm": 0}). Behaviour
// fields, all optional:
//   "stdout", "stderr"   text to print (stdout first)
//   "stderrBytes"        N filler bytes ('.', a newline every 64) written to
//                        stderr before "stderr", so that text ends the stream
//   "exit"               exit status (default 0)
//   "signal"             die by this signal instead of exiting
//   "delayMs"            wait before exiting
//   "waitForFile"        a path: once the run is recorded, do nothing more
//                        until that file exists (a test creates it to let
//                        the run go on at a moment of its choosing)
//   "hang"               never exit on its own
//   "ignoreTerm"         SIGTERM is ignored
//   "exitOnTerm"         exit status to use on SIGTERM (default: die by it)
//   "termCleanupMs", "termCleanupFile"
//                        on SIGTERM, wait that long, then create that file
//   "readStdin"          read stdin to end-of-file first; it is recorded
//   "runAdbShell"        scrcpy mode: run `$ADB -s <serial> shell true` with
//                        the fake's own environment first (the serial follows
//                        "--serial"); when that fails, exit 2
// A rule {"match": ["devices"], ...} applies when "match" is a prefix of the
// arguments; the first matching rule wins, then "default".
//
// Every run of a fake appends one record (see `records`). The destructor
// removes the folder: end every process started from it first.
class AppFolder {
public:
    AppFolder();

    QString path() const; // ADBTools' `folder`
    QString home() const;
    // The live processes started from this folder: those with its HOME.
    QList<pid_t> toolProcesses() const;
    // Where `tool` ("adb", "scrcpy" or "scrcpy-server") lives in the folder.
    QString toolPath(const QString& tool) const;
    // The test's process environment with HOME = home() and XDG_DATA_HOME
    // below it: ADBTools' `inherited`.
    Environment environment() const;

    void useRealAdb();
    // The real scrcpy client the test build made (see the tests' RealScrcpy.cmake)
    // as this folder's scrcpy; false, changing nothing, when it was not built.
    bool useRealScrcpy();
    // Why the real scrcpy client is not there (one line), or none.
    static std::optional<QString> realScrcpyUnavailable();
    // Debian's adb for everything but "pair", which adb 29 does not have: that
    // one goes to the fake with `pairing` (recorded as the tool "adb-pair").
    // Every command line adb is run with is logged (see `adbCommandLines`).
    // `alsoFaked` sends more commands to fakes, by their first argument (e.g.
    // "mdns", "version"), each recorded as the tool "adb-<argument>": what
    // adb 29 cannot do or would say otherwise.
    void useRealAdbWithFakePairing(const QJsonObject& pairing,
                                   const QMap<QString, QJsonObject>& alsoFaked = {});
    // The arguments of every adb run since `useRealAdbWithFakePairing`, one
    // string per run (arguments joined by spaces).
    QStringList adbCommandLines() const;
    void useFake(const QString& tool, const QJsonObject& behaviour);

    // Puts a copy of the built `lumatra` in bin/ with its texts in
    // share/lumatra, so the copy takes this folder as its own; returns the
    // copy's path.
    QString installApplication();

    // One object per run of the fake `tool`, in order:
    //   {"program": argv[0], "argv": [argv[1], ...], "env": {...}, "pid": N,
    //    "stdin": "..." (only with "readStdin")}
    QList<QJsonObject> records(const QString& tool) const;
    // What a recorded run was given for `option` ("--serial X" or
    // "--serial=X"), or an empty string.
    static QString optionValue(const QJsonObject& run, const QString& option);

    void remove(const QString& tool);
    // Leaves a regular file without any execute bit (root ignores only the
    // read and write bits).
    void makeNotExecutable(const QString& tool);

private:
    QString recordPath(const QString& tool) const;

    QTemporaryDir dir_;
};

// Behaviours for `useFake`: one that prints `output` and exits with `exit`,
// and `behaviour` as a rule for the runs whose arguments begin with `match`.
QJsonObject prints(const QString& output, int exit = 0);
QJsonObject rule(const QStringList& match, QJsonObject behaviour = {});

} // namespace lumatra::testing
