#include "FilesLog.h"

Q_LOGGING_CATEGORY(lcFiles, "lumatra.connection", QtInfoMsg)
