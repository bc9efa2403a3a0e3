/*
 * Defines a Qt logging category that drops debug messages by default.
 */
#include "ControllerLog.h"

Q_LOGGING_CATEGORY(lcController, "lumatra.connection", QtInfoMsg)
