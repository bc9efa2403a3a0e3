#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace lumatra::fake {

// What one run of the fake tool does, in this order: record the run (after
// reading stdin when asked), wait for the release file, run the adb shell
// probe, write stdout, then the stderr filler, then stderr, wait (or hang),
// and exit (or die by a signal).
struct FakeBehaviour {
    QByteArray standardOutput;
    QByteArray standardError;
    int standardErrorFiller = 0; // bytes written before `standardError`
    int exitStatus = 0;
    std::optional<int> signal; // die by this signal instead of exiting
    int delayMs = 0;
    QString waitForFile; // go on only once this file exists
    bool hang = false;
    bool ignoreTerm = false;
    std::optional<int> exitOnTerm;
    int termCleanupMs = 0;   // on SIGTERM, wait this long first,
    QString termCleanupFile; // then create this file

    bool readStdin = false;
    bool runAdbShell = false;

    static FakeBehaviour fromJson(const QJsonObject& object);
};

// The behaviour for `arguments` (argv[1..]): the first rule whose "match" is
// a prefix of them, else "default", else a plain exit 0.
FakeBehaviour chooseBehaviour(const QJsonObject& config, const QStringList& arguments);

} // namespace lumatra::fake
