#include "ControllerTest.h"

#include <QCoreApplication>

#include <algorithm>

namespace lumatra::testing {

bool mentions(const LogCapture& log, const QString& text)
{
    const auto entries = log.entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const auto& entry) { return entry.message.startsWith(text); });
}

const WirelessDevice ControllerTest::phone{QStringLiteral("10.0.0.7:40001"),
                                           QStringLiteral("Pixel 8")};

void ControllerTest::storeSetting(const QString& key, const QVariant& value)
{
    QSettings(settingsPath(), QSettings::IniFormat).setValue(key, value);
}

QStringList ControllerTest::storedKeys() const
{
    return QSettings(settingsPath(), QSettings::IniFormat).allKeys();
}

QVariant ControllerTest::storedValue(const QString& key) const
{
    return QSettings(settingsPath(), QSettings::IniFormat).value(key);
}

MirrorModel::Setup ControllerTest::setup()
{
    auto tools = std::make_unique<ScriptedTools>(clock_);
    tools_ = tools.get();
    MirrorModel::Setup setup;
    setup.tools = std::move(tools);
    setup.clock = &clock_;
    setup.settingsPath = settingsPath();
    setup.systemLanguages = QStringList{QStringLiteral("en-US")};
    setup.displays = [this] { return displays_; };
    return setup;
}

MirrorModel& ControllerTest::model(const std::function<void(MirrorModel::Setup&)>& adjust)
{
    if (!model_) {
        auto collaborators = setup();
        if (adjust)
            adjust(collaborators);
        model_ = std::make_unique<MirrorModel>(std::move(collaborators));
        QObject::connect(model_.get(), &MirrorModel::changed, [this](MirrorModel::Property p) {
            notices_.push_back(p);
            if (p == Property::status)
                statuses_.push_back(model_->status().key());
        });
    }
    return *model_;
}

void ControllerTest::settle()
{
    QCoreApplication::sendPostedEvents();
}

void ControllerTest::mirrorRunningFor(Clock::Duration runFor, bool retryAfterPairing)
{
    mirrorRunningFor(phone, runFor, retryAfterPairing);
}

void ControllerTest::mirrorRunningFor(const WirelessDevice& device, Clock::Duration runFor,
                                      bool retryAfterPairing)
{
    model().session().launch(device, retryAfterPairing);
    clock_.advance(runFor);
}

QStringList ControllerTest::statusTrail() { return std::exchange(statuses_, {}); }

} // namespace lumatra::testing
