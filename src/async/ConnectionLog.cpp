#include "ConnectionLog.h"

Q_LOGGING_CATEGORY(lcConnection, "lumatra.connection", QtInfoMsg)
