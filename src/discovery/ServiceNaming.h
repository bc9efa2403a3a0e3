#pragma once

#include "WirelessService.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumatra {

// How a phone's names tie together. adb and DNS-SD write the same instance
// name in different letter case and with or without "local." and dots around
// it; the canonical form is what the app compares and stores. A phone's
// connection identifier (its GUID) is the canonical instance name of its
// connect service, which is also what pairing reports.

// Without leading and trailing dots, lower-cased, without one final ".local".
QString canonical(const QString& name);

// The instance part of an mDNS transport ("<guid>._adb-tls-connect._tcp"),
// canonical; none for a network address or the bare service type.
std::optional<QString> connectionGUID(const QString& transport);

// Whether `transport` is the connect service named `guid`, in any spelling.
bool matches(const QString& transport, const QString& guid);

// adb's list, then Bonjour's, each service once (at its first place).
QList<WirelessService> merged(const QList<WirelessService>& adb,
                              const QList<WirelessService>& bonjour);

} // namespace lumatra
