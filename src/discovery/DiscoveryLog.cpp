#include "DiscoveryLog.h"

Q_LOGGING_CATEGORY(lcDiscovery, "lumatra.connection", QtInfoMsg)
