#pragma once

#include <QMap>
#include <QString>

namespace lumatra {

// A child's whole environment: nothing else is inherited.
using Environment = QMap<QString, QString>;

} // namespace lumatra
