#pragma once

#include <QLoggingCategory>

// Discovery's log, in the app's one channel "lumatra.connection" (what the
// journal shows): fixed English sentences with their values filled in.
// Nothing secret (the pairing code above all) is ever written to it.
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)
