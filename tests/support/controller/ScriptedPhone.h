#pragma once

#include <QString>

// The phone the controller's tests script on the tool layer: paired over
// Wi-Fi, listed under its mDNS name, as a Samsung phone shows itself.
namespace lumatra::testing::scriptedPhone {

// ro.serialno, the identity Lumatra remembers it by.
inline const QString serial = QStringLiteral("R5CT30AAAAA");
// Its connection identifier as the phone announces it; Lumatra stores it
// as `storedGUID`.
inline const QString guid = QStringLiteral("adb-R5CT30AAAAA-AbCdEf");
inline const QString storedGUID = QStringLiteral("adb-r5ct30aaaaa-abcdef");
// The transport adb lists it under once paired.
inline const QString transport = guid + QStringLiteral("._adb-tls-connect._tcp");
// ro.product.model, and the model `adb devices -l` lists.
inline const QString model = QStringLiteral("Galaxy S23");
inline const QString listedModel = QStringLiteral("SM_S918B");

} // namespace lumatra::testing::scriptedPhone
