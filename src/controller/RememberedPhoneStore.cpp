#include "RememberedPhoneStore.h"

#include "tools/adb/PhoneName.h"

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

RememberedPhone RememberedPhoneStore::phone() const
{
    RememberedPhone phone;
    for (const auto& [key, field] : keys) {
        const QVariant value = store_.value(QLatin1String(key));
        if (value.isValid() && !value.toString().isEmpty())
            phone.*field = value.toString();
    }
    // A file written by an older Lumatra, or by hand, may hold anything.
    if (phone.model) {
        phone.model = PhoneName::cleaned(*phone.model);
        if (phone.model->isEmpty())
            phone.model.reset();
    }
    return phone;
}

void RememberedPhoneStore::write(const RememberedPhone& phone)
{
    std::vector<SettingsFile::Change> changes;
    for (const auto& [key, field] : keys) {
        changes.emplace_back(QLatin1String(key), phone.*field ? std::optional<QVariant>(*(phone.*field))
                                                              : std::nullopt);
    }
    store_.write(changes);
}

void RememberedPhoneStore::update(const RememberedPhone& phone)
{
    std::vector<SettingsFile::Change> changes;
    for (const auto& [key, field] : keys) {
        if (phone.*field)
            changes.emplace_back(QLatin1String(key), *(phone.*field));
    }
    store_.write(changes);
}

void RememberedPhoneStore::forget() { write(RememberedPhone{}); }

bool RememberedPhoneStore::unsaved() const
{
    for (const auto& [key, field] : keys) {
        if (store_.unsaved(QLatin1String(key)))
            return true;
    }
    return false;
}

} // namespace lumatra
