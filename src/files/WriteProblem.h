#pragma once

#include <QString>

namespace lumatra {

// Why a file Lumatra keeps could not be written, as far as the file and its
// folder tell afterwards (the write itself reports no reason: QSettings and
// QSaveFile keep errno to themselves).
class WriteProblem {
public:
    enum Reason {
        readOnly, // a read-only file system, or a file or folder we may not write
        noSpace,  // no block left for us on its file system
        failed,   // anything else: the folder is missing and cannot be made, ...
    };

    // What was found out about the file after the write failed.
    struct Facts {
        bool folderExists = true;
        bool readOnlyFileSystem = false;
        bool folderWritable = true;
        bool fileWritable = true; // true when there is no file yet
        bool spaceLeft = true;
    };

    // The rule: a read-only place first (no space matters there), then a
    // full disk.
    static Reason classify(const Facts& facts);
    // The facts for `file`, read now.
    static Facts facts(const QString& file);
    static Reason of(const QString& file) { return classify(facts(file)); }
    // For the log: "read-only", "no space left", "write failed".
    static const char* describe(Reason reason);
};

} // namespace lumatra
