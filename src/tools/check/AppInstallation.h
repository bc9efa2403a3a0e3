#pragma once

#include <QString>

namespace lumatra {

// How this Lumatra came to the machine and on which system it runs: what the
// tools check's advice depends on (a user of a package cannot rebuild it; a
// developer in a build tree can).
struct AppInstallation {
    enum class Kind {
        package,   // installed: a .deb, or `cmake --install`
        buildTree, // run from the build tree's application folder
    };

    Kind kind = Kind::package;
    // From os-release: ID, VERSION_ID and VERSION_CODENAME ("debian", "12", "bookworm").
    QString systemId;
    QString systemVersion;
    QString systemCodename;
    // The processor, as QSysInfo names it ("x86_64"): the release to
    // download is built for x86_64 alone.
    QString architecture;

    // The facts for the application folder `folder`: a build tree has the
    // build's CMakeCache.txt beside its folder; the system is read from
    // /etc/os-release (or /usr/lib/os-release).
    static AppInstallation of(const QString& folder);
    // The same from the facts already read: `osRelease` is the file's text.
    static AppInstallation from(bool buildTree, const QString& osRelease,
                                const QString& architecture);

    friend bool operator==(const AppInstallation&, const AppInstallation&) = default;
};

} // namespace lumatra
