#pragma once

#include "tools/process/CommandResult.h"

namespace lumatra {

// Whether "am start -W" started the keyboard settings screen: status 0 and one
// line that is exactly "Status: ok". Lines end at any line break, so the
// device's "\r\n" endings do not spoil the match.
bool keyboardSettingsOpened(const CommandResult& result);

} // namespace lumatra
