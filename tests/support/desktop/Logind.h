#pragma once

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantList>

namespace lumatra::testing {

// A private system bus with the logind stand-in on it. The app's connection
// also carries the test's calls to the stand-in: a signal the stand-in sends
// before answering then reaches the app first.
class Logind {
public:
    Logind();

    QDBusConnection app() { return bus_.connection(QStringLiteral("app")); }
    // The bus, for an app in a process of its own.
    Environment environment() const { return bus_.environment(); }

    // PrepareForSleep(`sleeping`), delivered to the app once this returns.
    void announce(bool sleeping);
    // Inhibitors the stand-in still sees open.
    uint held();
    QStringList inhibitCalls();

private:
    QVariantList call(const QString& method, const QVariantList& arguments = {});

    PrivateBus bus_;
};

} // namespace lumatra::testing
