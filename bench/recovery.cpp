// OURS: the recovery loop bringing a mirror back. The phone dropped off, the
// mirror ended and the loop searches every second; then the phone answers
// again on a new port, announced on the network. Timed from that moment
// until the new scrcpy process is started. Raw, the figure includes the wait
// for the loop's next attempt (up to its 1 s pause); adjusted, it runs from
// the start of that attempt.
// REF: what one successful attempt runs, spawned bare in the same order
// (adb devices -l, adb mdns services, adb connect, adb devices -l,
// adb shell getprop ro.serialno, adb shell true), then the scrcpy spawn,
// against a phone that just came back on a new port of its own.
#include "BareSpawn.h"
#include "Comparison.h"
#include "controller/MirrorModel.h"
#include "controller/RememberedPhoneStore.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/PhoneConnection.h"
#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "support/tools/AnnouncingTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <optional>

using namespace lumatra;
using namespace std::chrono_literals;
using Instant = std::chrono::steady_clock::time_point;

namespace {

namespace fakePhone = lumatra::testing::fakePhone;

const QString guid = QStringLiteral("adb-fake0001-bench");

double millisecondsBetween(Instant from, Instant to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class Lab {
public:
    Lab()
    {
        folder.useRealAdb();
        mirrorUntil(nextRelease());
        phone.start();
        auto tools = std::make_unique<testing::AnnouncingTools>(
            folder.path(), nullptr, Clock::system(), folder.environment());
        tools_ = tools.get();
        auto connected = testing::runToEnd(testing::connectPhone(*tools, phone.address()), 30s);
        if (!connected || !connected->get())
            std::fprintf(stderr, "recovery: the fake phone is not usable\n");

        const QString settingsFile = settings_.filePath(QStringLiteral("Lumatra.conf"));
        {
            SettingsFile stored(settingsFile);
            RememberedPhoneStore(stored).write(
                {phone.address(), fakePhone::serial, guid, fakePhone::model, {}});
        }
        MirrorModel::Setup setup;
        setup.tools = std::move(tools);
        setup.settingsPath = settingsFile;
        setup.systemLanguages = QStringList{QStringLiteral("en")};
        // Every run stays in the fast window: keep it open.
        setup.recoveryFastRetryDuration = 24h;
        model_ = std::make_unique<MirrorModel>(std::move(setup));
        QObject::connect(model_.get(), &MirrorModel::changed, [this](MirrorModel::Property p) {
            if (p == MirrorModel::Property::mirroring && model_->mirroring())
                mirrored_ = std::chrono::steady_clock::now();
        });
        const qsizetype started = mirrorsStarted();
        model_->session().launch({phone.address(), fakePhone::model}, false);
        waitForMirrorAfter(started);
    }

    ~Lab()
    {
        model_->shutdown();
        model_.reset();
    }

    // One recovery; returns the adjusted figure and notes the raw one.
    double ours(int run)
    {
        // The running mirror ends as the phone leaves; the next one waits for its own release.
        const QString release = release_;
        mirrorUntil(nextRelease());
        // A mirror that ends within 5 s counts as one that died at once, and
        // three of those in a row stop the loop: let each one live past that.
        if (mirrored_) {
            const Instant settled = *mirrored_ + 5s + 100ms;
            testing::waitUntil([&] { return std::chrono::steady_clock::now() >= settled; }, 7s);
        }
        phone.dropOff();
        QFile(release).open(QIODevice::WriteOnly);
        if (!testing::waitUntil([&] { return !model_->mirroring() && model_->busy(); }, 10s))
            std::fprintf(stderr, "recovery: the mirror did not end\n");
        // Come back at a different moment of the loop's pause each time.
        const auto pause = std::chrono::milliseconds(150 + (run * 317) % 800);
        const Instant resume = std::chrono::steady_clock::now() + pause;
        testing::waitUntil([&] { return std::chrono::steady_clock::now() >= resume; }, 2s);

        mirrored_.reset();
        const qsizetype started = mirrorsStarted();
        const Instant back = std::chrono::steady_clock::now();
        phone.comeBack(0);
        tools_->announced = {{guid, WirelessService::connection, phone.address()}};
        if (!testing::waitUntil([&] { return mirrored_.has_value(); }, 20s)) {
            std::fprintf(stderr, "recovery: the mirror did not come back\n");
            return 0;
        }
        waitForMirrorAfter(started);
        Instant attempt = back;
        for (const Instant listing : tools_->listings)
            if (listing >= back) {
                attempt = listing;
                break;
            }
        raw_.push_back(millisecondsBetween(back, *mirrored_));
        return millisecondsBetween(attempt, *mirrored_);
    }

    double reference()
    {
        phone.dropOff();
        const Instant back = std::chrono::steady_clock::now();
        phone.comeBack(0);
        const QString address = phone.address();

        const Environment environment = tools_->environment(*tools_->port());
        const auto adb = [&](const QStringList& arguments) {
            bench::BareSpawn(tools_->adb(), arguments, environment).run();
        };
        adb({QStringLiteral("devices"), QStringLiteral("-l")});
        adb({QStringLiteral("mdns"), QStringLiteral("services")});
        adb({QStringLiteral("connect"), address});
        adb({QStringLiteral("devices"), QStringLiteral("-l")});
        adb({QStringLiteral("-s"), address, QStringLiteral("shell"), QStringLiteral("getprop"),
             QStringLiteral("ro.serialno")});
        adb({QStringLiteral("-s"), address, QStringLiteral("shell"), QStringLiteral("true")});
        const QStringList mirrorArguments{
            QStringLiteral("--serial"), address, QStringLiteral("--window-title"),
            QStringLiteral("Lumatra · ") + fakePhone::model, QStringLiteral("--keyboard=uhid")};
        const pid_t mirror =
            bench::BareSpawn(tools_->scrcpy(), mirrorArguments, environment).launchDetached();
        const double elapsed = millisecondsBetween(back, std::chrono::steady_clock::now());
        ::kill(mirror, SIGTERM);
        ::waitpid(mirror, nullptr, 0);
        return elapsed;
    }

    const std::vector<double>& raw() const { return raw_; }

private:
    qsizetype mirrorsStarted() const { return folder.records(QStringLiteral("scrcpy")).size(); }
    // Until the new mirror has read its behaviour, which the next run rewrites.
    void waitForMirrorAfter(qsizetype started) const
    {
        if (!testing::waitUntil([&] { return mirrorsStarted() > started; }, 10s))
            std::fprintf(stderr, "recovery: scrcpy did not start\n");
    }

    // The next mirror runs until `release` exists, then exits as one whose phone left.
    void mirrorUntil(const QString& release)
    {
        release_ = release;
        const QJsonObject mirror{{"waitForFile", release}, {"exit", 2}};
        folder.useFake(QStringLiteral("scrcpy"), mirror);
    }
    QString nextRelease()
    {
        return settings_.filePath(QStringLiteral("release-%1").arg(++releases_));
    }

    testing::AppFolder folder;
    testing::FakePhone phone;
    QTemporaryDir settings_;
    testing::AnnouncingTools* tools_ = nullptr;
    std::unique_ptr<MirrorModel> model_;
    std::optional<Instant> mirrored_;
    std::vector<double> raw_;
    QString release_;
    int releases_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("lumatra.*=false"));
    constexpr int runs = 15;

    Lab lab;
    lab.ours(0); // warms the path once
    bench::Comparison comparison("recovery");
    int run = 1;
    comparison.interleave(
        runs, [&] { return lab.ours(run++); }, [&] { return lab.reference(); });
    std::vector<double> raw(lab.raw().begin() + 1, lab.raw().end());
    std::printf("recovery: raw ours median %.3f ms (with the wait for the next attempt), "
                "adjusted below (from the start of that attempt)\n",
                bench::Comparison::median(raw));
    comparison.report();
    return 0;
}
