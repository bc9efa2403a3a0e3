#pragma once

#include "tools/process/Environment.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lumatra::testing {

// Sets variables of this process's environment while it lives and puts back
// what was there before (also the absence of a variable). A null value
// unsets the variable. Main thread only; nest them like scopes.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& changes);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Saved {
        QByteArray name;
        std::optional<QByteArray> value;
    };
    QList<Saved> saved_;
};

} // namespace lumatra::testing
