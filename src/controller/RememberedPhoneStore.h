#pragma once

#include "RememberedPhone.h"

#include "files/SettingsFile.h"

namespace lumatra {

// The one writer of the remembered phone's five keys in the settings store,
// all of them in one write. A key that holds no value (or an empty one)
// reads as none.
//
// Main thread only. The store outlives this object.
class RememberedPhoneStore {
public:
    explicit RememberedPhoneStore(SettingsFile& store) : store_(store) {}

    RememberedPhone phone() const;
    // A phone was opened: every key is stored, in the order of
    // RememberedPhone; none removes its key.
    void write(const RememberedPhone& phone);
    // The phone came back by itself: only the keys that hold a value are
    // stored, the others stay as they are.
    void update(const RememberedPhone& phone);
    // Removes every key: no phone is remembered.
    void forget();
    // Some of the phone's keys could not be written: it is remembered only
    // until Lumatra quits.
    bool unsaved() const;

private:
    SettingsFile& store_;
};

} // namespace lumatra
