#pragma once

#include <QString>

// Who the fake phone is when it is told nothing else (FakePhone's and the
// fake-phone program's defaults), and the second phone of the tests that need
// one: what the tests expect adb and Lumatra to report about them.
namespace lumatra::testing::fakePhone {

// ro.serialno: the identity Lumatra remembers the phone by.
inline const QString serial = QStringLiteral("FAKE0001");
// ro.product.model, also in the connection banner; `adb devices -l` lists it
// as `listedModel`, spaces made underscores.
inline const QString model = QStringLiteral("Fake Phone 7");
inline const QString listedModel = QStringLiteral("Fake_Phone_7");
// ro.product.name and ro.product.device, also in the banner.
inline const QString product = QStringLiteral("fakeprod");
inline const QString device = QStringLiteral("fakedev");
// The connection identifier the tests' pairing (the fake adb's "pair") gives
// it, in the letter case a phone announces; Lumatra stores it lower case.
inline const QString guid = QStringLiteral("adb-FAKE0001-AbCdEf");

// A second phone, such as one that takes over the first one's address.
inline const QString otherSerial = QStringLiteral("FAKE0002");
inline const QString otherModel = QStringLiteral("Other Phone");

} // namespace lumatra::testing::fakePhone
