#pragma once

#include "controller/MirrorModel.h"
#include "controller/RememberedPhoneStore.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/PhoneConnection.h"
#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"

#include <QStringList>

#include <chrono>
#include <memory>

namespace lumatra::bench {

// The controller as a user's reopen meets it: `phone` (started) remembered in
// the settings file `store`, the private server of `folder`'s adb running and
// the phone connected to it.
class RememberedPhoneModel {
public:
    // False when the phone could not be connected.
    bool start(testing::AppFolder& folder, const testing::FakePhone& phone, const QString& store)
    {
        using namespace std::chrono_literals;
        {
            SettingsFile defaults(store);
            RememberedPhoneStore(defaults).write({phone.address(), testing::fakePhone::serial, {},
                                                  testing::fakePhone::model, phone.address()});
        }
        auto owned = std::make_unique<ADBTools>(folder.path(), nullptr, Clock::system(),
                                                folder.environment());
        tools = owned.get();
        const auto connected = testing::runToEnd(testing::connectPhone(*tools, phone.address()), 30s);
        if (!connected || !connected->succeeded() || !connected->get())
            return false;
        MirrorModel::Setup setup;
        setup.tools = std::move(owned);
        setup.settingsPath = store;
        setup.systemLanguages = QStringList{QStringLiteral("en")};
        model = std::make_unique<MirrorModel>(std::move(setup));
        return true;
    }

    ADBTools* tools = nullptr; // owned by the model
    std::unique_ptr<MirrorModel> model;
};

} // namespace lumatra::bench
