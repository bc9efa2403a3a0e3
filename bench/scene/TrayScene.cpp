// Gives the tray scene's signal receiver its meta-object.
#include "TrayScene.h"
