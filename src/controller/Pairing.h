#pragma once

#include "ConnectionOperation.h"
#include "ControllerState.h"
#include "MirrorSession.h"
#include "PhoneSearch.h"
#include "async/Clock.h"
#include "async/Operation.h"
#include "async/Task.h"
#include "tools/adb/PairingQRCode.h"
#include "tools/adb/ToolLayer.h"

#include <QSet>
#include <QString>

#include <optional>

namespace lumatra {

// Pairing a new phone (with the six-digit code or a QR code) and connecting
// one at a typed address, each then mirrored as the remembered phone. Both
// pairings end in the same finish: find the new phone, wait until it
// answers, open it.
//
// Main thread only. The flows run as the connection operation; the wait for
// a QR scan is an operation of its own and never outlives this object.
class Pairing {
public:
    struct Setup {
        ToolLayer& tools;
        Clock& clock;
        ControllerState& state;
        MirrorSession& session;
        ConnectionOperation& operation;
        PhoneSearch& search;
        // A new phone was paired and its mirror is up.
        std::function<void()> paired = [] {};
    };

    explicit Pairing(Setup setup);
    ~Pairing();
    Pairing(const Pairing&) = delete;
    Pairing& operator=(const Pairing&) = delete;

    // The six ASCII digits `text` stands for, or none.
    static std::optional<QString> normalizedPairingCode(const QString& text);

    // Starts the tools' server and discovery early, while the pairing
    // section is shown. Never fails; a cancellation ends it silently.
    Task<void> preparePairingDiscovery();
    // Pairs with the typed code and optional pairing address, then mirrors.
    void pair();
    // Connects to the typed connection address, then mirrors.
    void connectManually();

    // Makes a fresh QR code (replacing any earlier one) and waits up to 2
    // minutes for the phone to announce its pairing service under its name;
    // then pairs with its password, in the connection operation. A wait that
    // ends without the phone sets the idle status to "error.qr_timeout", or
    // to the tools' error. Returns at once.
    void startQRPairing();
    // The wait ends and the code is forgotten; a pairing under way goes on.
    void stopQRPairing();

private:
    Task<void> pairWithCode(std::optional<QString> code, QString typedAddress);
    // The canonical transports of the phones connected now: taken before a
    // pairing, to tell the new phone by.
    Task<QSet<QString>> connectedTransports();
    Task<void> finishPairing(std::optional<QString> pairedGUID, QSet<QString> known);
    // The one phone offering pairing; MirrorError::pairingAddressNeeded when several do.
    Task<std::optional<WirelessService>> pairingService();
    // Pairs at a discovered service, once more where it moved when it was unreachable.
    Task<std::optional<QString>> pairAtService(WirelessService service, QString code);
    // The phone that pairing reported, or the one new phone when it reported none.
    Task<std::optional<WirelessDevice>> pairedDevice(std::optional<QString> pairedGUID,
                                                     QSet<QString> known);
    Task<void> connectToAddress(QString typed);
    Task<void> waitForQRScan(PairingQRCode code);

    ToolLayer& tools_;
    Clock& clock_;
    ControllerState& state_;
    MirrorSession& session_;
    ConnectionOperation& operation_;
    PhoneSearch& search_;
    std::function<void()> paired_;
    Operation<void> qrWait_;
};

} // namespace lumatra
