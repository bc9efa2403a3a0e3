#pragma once

#include <QRandomGenerator>
#include <QString>

namespace lumatra {

// What the phone's "Pair device with QR code" scans: a service name for the
// phone to announce its pairing service under, and the password to pair with.
// The password is a secret: it is shown only inside the QR code and given to
// adb only on its standard input.
struct PairingQRCode {
    QString name;
    QString password;

    // A fresh code: "ADB_WIFI_" and 10 random lower-case letters and digits
    // (discovery lower-cases instance names, so the name stays recognisable),
    // and a password of 16 random letters and digits (about 95 bits). Both
    // avoid every character the QR format would escape.
    static PairingQRCode random(QRandomGenerator& generator = *QRandomGenerator::system());

    // "WIFI:T:ADB;S:<name>;P:<password>;;", with the Wi-Fi QR escaping.
    QString payload() const;

    // `text` with a backslash before each "\", ";", ",", ":" and '"'.
    static QString escaped(const QString& text);

    // Whether `password` is one adb may be given: 6 to 64 ASCII letters and
    // digits (a typed six-digit code is one too).
    static bool isSafePassword(const QString& password);
};

} // namespace lumatra
