#pragma once

#include <QString>

#include <optional>

namespace lumatra {

// The phone opened last, as the settings store keeps it in five keys
// (RememberedPhoneStore reads and writes them).
struct RememberedPhone {
    std::optional<QString> transport; // "lastTransport": adb's transport text
    std::optional<QString> identity;  // "lastDeviceIdentity": its ro.serialno
    std::optional<QString> guid;      // "lastDeviceGUID": canonical connection identifier
    std::optional<QString> model;     // "lastDeviceModel": its display name
    std::optional<QString> address;   // "lastDeviceAddress": host:port

    // The connection identifier: the stored one, else the one the transport
    // names (none for a network-address transport).
    std::optional<QString> connectionIdentifier() const;
    // Where it was last reached: the stored address, else the transport when
    // that is a network address.
    std::optional<QString> lastAddress() const;

    friend bool operator==(const RememberedPhone&, const RememberedPhone&) = default;
};

} // namespace lumatra
