#pragma once

#include <QLoggingCategory>

// The app's log channel: fixed English sentences with their values filled in.
// Nothing secret (the pairing code above all) is ever written to it.
Q_DECLARE_LOGGING_CATEGORY(lcConnection)
