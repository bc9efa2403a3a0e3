#pragma once

#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace lumatra::testing {

// A small tmpfs of the test's own, mounted on a fresh folder: a disk that
// fills up, or turns read-only, as the test says. Needs root (CI runs as
// root); unmounted (lazily, so an open file cannot keep it) when it goes.
class ScratchMount {
public:
    // Why no tmpfs can be mounted here (one line), or none.
    static std::optional<QString> unavailableReason();

    // Throws std::runtime_error when the mount fails.
    explicit ScratchMount(int kibibytes = 64);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }
    void setReadOnly(bool readOnly);
    // Takes every block left with one file ("fill"); freeing it gives them back.
    void fill();
    void free();

private:
    QTemporaryDir folder_;
};

} // namespace lumatra::testing
