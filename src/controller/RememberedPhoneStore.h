#pragma once

#include "RememberedPhone.h"

#include <QSettings>

namespace lumatra {

// The one writer of the remembered phone's five keys in the settings store.
// A key that holds no value (or an empty one) reads as none.
//
// Main thread only. The store outlives this object.
class RememberedPhoneStore {
public:
    explicit RememberedPhoneStore(QSettings& store) : store_(store) {}

    RememberedPhone phone() const;
    // A phone was opened: every key is stored, in the order of
    // RememberedPhone; none removes its key.
    void write(const RememberedPhone& phone);
    // The phone came back by itself: only the keys that hold a value are
    // stored, the others stay as they are.
    void update(const RememberedPhone& phone);

private:
    QSettings& store_;
};

} // namespace lumatra
