#include "DesktopLog.h"

Q_LOGGING_CATEGORY(lcDesktop, "lumatra.connection", QtInfoMsg)
