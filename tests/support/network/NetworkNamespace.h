#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumatra::testing {

// A network namespace of the test's own (named with the pid and a counter,
// so parallel tests never meet), removed when it goes. Needs root.
// Setup steps throw std::runtime_error saying what failed.
class NetworkNamespace {
public:
    // Why no namespace can be made here (one line), or none.
    static std::optional<QString> unavailableReason();

    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    // Runs `ip -n NAME arguments...` to its end and gives its output;
    // throws when it fails.
    QString ip(const QStringList& arguments) const;
    // Runs `ip -n NAME -batch -`: several changes in one go, as one burst.
    void ipBatch(const QStringList& lines) const;
    // Runs `make` with this thread inside the namespace (sockets it opens
    // belong there), then comes back.
    int inside(const std::function<int()>& make) const;

private:
    QString name_;
};

} // namespace lumatra::testing
