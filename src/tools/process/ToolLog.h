#pragma once

#include <QLoggingCategory>

// The tool layer's log: fixed English sentences with their values filled in, in the app's one
// channel "lumatra.connection". Nothing secret (the pairing code above all) is
// ever written to it.
Q_DECLARE_LOGGING_CATEGORY(lcTools)
