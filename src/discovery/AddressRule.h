#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace lumatra {

// The one check every address goes through before it reaches adb: a numeric
// host and a port, written "A.B.C.D:PORT" or "[IPv6]:PORT" (no zone suffix).
// Surrounding white space is dropped, also around the colon, and the port is
// rewritten in plain decimal ("+0080" becomes "80"). Host names never pass:
// they would make adb resolve names the user did not type as numbers.
// Returns the normalised address, or none.
std::optional<QString> validatedAddress(const QString& text);

// `text` read as an unsigned 16-bit decimal number with an optional leading
// "+" and nothing else around it; none when it is not one.
std::optional<quint16> decimalPort(QStringView text);

} // namespace lumatra
