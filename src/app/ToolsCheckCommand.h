#pragma once

namespace lumatra {

// `lumatra --check-tools`: the tools check on the terminal. Prints the same
// lines as the connection window, in the interface language, and answers 0
// when everything a mirror needs is usable, 1 otherwise. Runs before (and
// instead of) the application; no other instance is involved.
class ToolsCheckCommand {
public:
    static int run(int argc, char* argv[]);
};

} // namespace lumatra
