#pragma once

#include <QLoggingCategory>

// The log of the files Lumatra keeps, in the app's one channel
// "lumatra.connection" (what the journal shows): fixed English sentences with
// the file's path and what went wrong.
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
