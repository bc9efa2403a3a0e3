#pragma once

namespace lumatra {

// The tools on the terminal, before (and instead of) the application; no
// other instance is involved. Both print in the interface language and
// answer 0 when everything a mirror needs is usable, 1 otherwise.
class ToolsCheckCommand {
public:
    // `lumatra --check-tools`: the same lines as the connection window.
    static int run(int argc, char* argv[]);
    // `lumatra --install-tools`: gets the tools as "Get scrcpy" does, with a
    // progress line (rewritten in place on a terminal), then one line on how
    // it ended, then the tools check. Ctrl-C cancels and leaves the tools
    // that were there.
    static int install(int argc, char* argv[]);
};

} // namespace lumatra
