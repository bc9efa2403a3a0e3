#include "ToolLog.h"

Q_LOGGING_CATEGORY(lcTools, "lumatra.connection", QtInfoMsg)
