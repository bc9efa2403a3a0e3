#pragma once

#include <QString>

#include <initializer_list>

namespace lumatra {

// A phone's name as Lumatra shows it. The name comes from the network (the
// phone's ro.product.model, adb's device list, an mDNS instance), so it is
// display text only: one line, no control or invisible formatting
// characters, at most `limit` characters, never markup.
class PhoneName {
public:
    static constexpr int limit = 100;

    // `raw` made fit to show: line breaks and tabs become spaces, other
    // control and format characters (bidi overrides, zero-width marks) go,
    // runs of spaces become one, and a name longer than `limit` characters
    // keeps its first `limit - 1` and ends with "…". Empty when nothing
    // printable is left.
    static QString cleaned(const QString& raw);
    // The first of `candidates` with something left once cleaned; empty
    // when none has.
    static QString firstShown(std::initializer_list<QString> candidates);
};

} // namespace lumatra
