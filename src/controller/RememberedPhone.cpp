#include "RememberedPhone.h"

#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"

#include <array>
#include <utility>

namespace lumatra {

namespace {

using Field = std::optional<QString> RememberedPhone::*;

// The keys in the order they are stored.
constexpr std::array<std::pair<const char*, Field>, 5> keys{{
    {"lastTransport", &RememberedPhone::transport},
    {"lastDeviceIdentity", &RememberedPhone::identity},
    {"lastDeviceGUID", &RememberedPhone::guid},
    {"lastDeviceModel", &RememberedPhone::model},
    {"lastDeviceAddress", &RememberedPhone::address},
}};

} // namespace

RememberedPhone RememberedPhone::read(const QSettings& store)
{
    RememberedPhone phone;
    for (const auto& [key, field] : keys) {
        const QVariant value = store.value(QLatin1String(key));
        if (value.isValid() && !value.toString().isEmpty())
            phone.*field = value.toString();
    }
    return phone;
}

void RememberedPhone::write(QSettings& store) const
{
    for (const auto& [key, field] : keys) {
        if (this->*field)
            store.setValue(QLatin1String(key), *(this->*field));
        else
            store.remove(QLatin1String(key));
    }
}

void RememberedPhone::update(QSettings& store) const
{
    for (const auto& [key, field] : keys) {
        if (this->*field)
            store.setValue(QLatin1String(key), *(this->*field));
    }
}

std::optional<QString> RememberedPhone::connectionIdentifier() const
{
    if (guid)
        return guid;
    return transport ? connectionGUID(*transport) : std::nullopt;
}

std::optional<QString> RememberedPhone::lastAddress() const
{
    if (address)
        return address;
    return transport ? validatedAddress(*transport) : std::nullopt;
}

} // namespace lumatra
