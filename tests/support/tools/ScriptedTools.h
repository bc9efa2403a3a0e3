#pragma once

#include "async/Clock.h"
#include "tools/adb/MirrorError.h"
#include "tools/adb/ToolLayer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace lumatra::testing {

// The tool layer as the controller's tests script it: no adb, no server.
//
// Every call is recorded (name, arguments, instant on the test's clock) and
// answered from the public script below. `onCall` runs first at each call, so
// a test can change the script mid-flow (a phone that shows up once pairing
// succeeded); a scripted `latency` then lets the call take that long on the
// clock (cancellable, as a real command is); a scripted failure is thrown last.
//
// A launch records what it was given and hands back a real but idle child
// (sleep) as the mirror process; the test ends the mirror by calling the
// recorded `finished` with the MirrorExit it wants the controller to see.
class ScriptedTools : public ToolLayer {
public:
    struct Launch {
        WirelessDevice device;
        QStringList options; // the option words
        std::function<void(MirrorExit)> finished;
    };

    // One call of the tool layer. Arguments: the transport of the device
    // first (property: the property name after it), the address (connect:
    // then the time-out in seconds; pair: then the code).
    struct Call {
        QString name;
        QStringList arguments;
        Clock::TimePoint at;
    };

    // What one `pair` answers: the identifier adb reported, or a failure.
    struct PairResult {
        std::optional<QString> guid;
        std::optional<MirrorError> failure;
    };

    explicit ScriptedTools(Clock& clock);

    Task<bool> isResponsive(WirelessDevice device) override;
    void stop() override;
    Task<QList<WirelessDevice>> devices() override;
    Task<QList<WirelessService>> services() override;
    void resetDiscovery() override;
    Task<std::optional<QString>> address(WirelessDevice device) override;
    Task<std::optional<QString>> property(QString name, WirelessDevice device) override;
    Task<std::optional<QString>> pair(QString address, QString code) override;
    Task<std::optional<QString>> pairWithQRCode(QString address, QString password) override;
    Task<void> connect(QString address, std::chrono::milliseconds timeout) override;
    Task<void> reconnect(WirelessDevice device) override;
    Task<bool> openKeyboardSettings(WirelessDevice device) override;
    std::unique_ptr<MirrorProcess> startMirror(const WirelessDevice& device,
                                               const QStringList& options,
                                               std::function<void(MirrorExit)> finished) override;
    Task<ToolsReport> checkTools() override { co_return toolsReport; }

    // Reports the end of the last launched mirror, as its watcher would.
    void endLastMirror(int code, const QByteArray& errorOutput = {});

    // The recorded calls named `name`, in order.
    QList<Call> callsTo(const QString& name) const;

    // The script.
    QList<WirelessDevice> listed;             // what `devices` answers
    QList<WirelessService> announced;         // what `services` answers
    // transport -> property name -> value; an absent value reads as none.
    QHash<QString, QHash<QString, QString>> properties;
    QSet<QString> unresponsive;               // transports that do not answer
    // connect(address) succeeds for these, and the device is listed from then on;
    // any other address fails with MirrorError::connectFailed.
    QHash<QString, WirelessDevice> reachable;
    QHash<QString, QString> addresses;        // address of an mDNS-named transport
    QList<PairResult> pairResults;            // pair and pairWithQRCode take them in order;
                                              // none left: pairingFailed
    bool keyboardSettingsOpened = true;
    // What every tools check finds: by default, current tools.
    // An installed Lumatra on x86_64 Debian 12, its own folder's tools in use.
    ToolsReport toolsReport{
        .place = ToolsPlace::Kind::application,
        .folder = QStringLiteral("/nonexistent"),
        .installation = {.kind = AppInstallation::Kind::package,
                         .systemId = QStringLiteral("debian"),
                         .systemVersion = QStringLiteral("12"),
                         .systemCodename = QStringLiteral("bookworm"),
                         .architecture = QStringLiteral("x86_64")},
        .adbPath = QStringLiteral("/nonexistent/libexec/lumatra/adb"),
        .scrcpyPath = QStringLiteral("/nonexistent/libexec/lumatra/scrcpy"),
        .serverFilePath = QStringLiteral("/nonexistent/share/lumatra/scrcpy-server"),
        .adb = {ToolProbe::State::running, ToolVersion{35, 0, 2}},
        .scrcpy = {ToolProbe::State::running, ToolVersion{2, 4, 0}},
        .serverFilePresent = true};
    std::optional<MirrorError> startMirrorFailure;
    QHash<QString, std::exception_ptr> failures; // call name -> what every such call throws
    QHash<QString, Clock::Duration> latency;     // call name -> how long it takes
    std::function<void(const Call&)> onCall;

    // What happened.
    QList<Call> calls;
    QList<Launch> launches;
    int resetDiscoveryCalls = 0;
    int stopCalls = 0;

    // A phone that is listed and answers `serial` and `model` (when given).
    void listPhone(const WirelessDevice& device, std::optional<QString> serial,
                   std::optional<QString> model = std::nullopt);
    // The properties a phone answers with, wherever it is listed.
    void setIdentity(const QString& transport, std::optional<QString> serial,
                     std::optional<QString> model = std::nullopt);

private:
    // Records the call and plays the script's effects, latency and failure.
    Task<void> answer(QString name, QStringList arguments);
    void record(const QString& name, const QStringList& arguments);
    // A pairing call: answered from `pairResults`.
    Task<std::optional<QString>> pairing(QString name, QStringList arguments);

    Clock& clock_;
};

} // namespace lumatra::testing
