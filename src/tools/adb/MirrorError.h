#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace lumatra {

// The app's one user-facing error. Each case's key is the text key of its
// message. Equality and hashing go by case.
class MirrorError : public std::exception {
public:
    enum Case {
        toolsMissing,
        adbUnavailable,
        noDevice,
        multipleDevices,
        wrongDevice,
        identityNeeded,
        invalidCode,
        invalidAddress,
        pairingAddressNeeded,
        pairingFailed,
        pairingUnreachable,
        pairingInterrupted,
        pairingIncompleteReply,
        pairingTimedOut,
        connectAddressNeeded,
        connectFailed,
        mirrorFailed,
        secondaryDisplayUnavailable,
    };

    static constexpr std::array allCases = {
        toolsMissing,         adbUnavailable,     noDevice,
        multipleDevices,      wrongDevice,        identityNeeded,
        invalidCode,          invalidAddress,     pairingAddressNeeded,
        pairingFailed,        pairingUnreachable, pairingInterrupted,
        pairingIncompleteReply, pairingTimedOut,  connectAddressNeeded,
        connectFailed,        mirrorFailed,       secondaryDisplayUnavailable,
    };

    MirrorError(Case value) : case_(value) {}

    // The case whose key equals `key` exactly, or none.
    static std::optional<MirrorError> fromKey(const QString& key);

    Case value() const { return case_; }
    const char* key() const noexcept;
    const char* what() const noexcept override { return key(); }

    friend bool operator==(MirrorError a, MirrorError b) { return a.case_ == b.case_; }

private:
    Case case_;
};

inline size_t qHash(MirrorError error, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(error.value()), seed);
}

} // namespace lumatra

template <>
struct std::hash<lumatra::MirrorError> {
    size_t operator()(lumatra::MirrorError error) const noexcept
    {
        return std::hash<int>()(static_cast<int>(error.value()));
    }
};
