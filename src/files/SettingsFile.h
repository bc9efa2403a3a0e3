#pragma once

#include "WriteProblem.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumatra {

// The settings file (INI): every change is written to disk at once and
// checked. A change that could not be written stays in force in this
// process, is written again with the next change, and the problem is told
// (`problem`, `changed`, a log line naming the file). A file that does not
// parse is moved aside, kept as "<name>.bad", before anything is written;
// when even that fails, the file is left alone and nothing is written.
//
// Main thread only.
class SettingsFile {
public:
    // A key and its new value; none removes the key.
    using Change = std::pair<QString, std::optional<QVariant>>;

    explicit SettingsFile(QString path);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    const QString& path() const { return path_; }
    // The value in force: a change not yet written counts.
    QVariant value(const QString& key) const;
    // Writes `changes` and everything still unwritten; false when that failed.
    bool write(const std::vector<Change>& changes);
    bool setValue(const QString& key, const QVariant& value) { return write({{key, value}}); }

    // Why the last write failed; none after one that succeeded.
    const std::optional<WriteProblem::Reason>& problem() const { return problem_; }
    // Whether `key` holds a change that is not on disk.
    bool unsaved(const QString& key) const { return unsaved_.count(key) > 0; }
    // Where a file that did not parse was moved; none when it did parse.
    const std::optional<QString>& setAside() const { return setAside_; }
    // It did not parse and could not be moved: it is left as it is.
    bool keptUnreadable() const { return keptUnreadable_; }
    // Called after a write whose outcome changed what `problem` says.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void open();

    QString path_;
    std::unique_ptr<QSettings> settings_;
    std::map<QString, std::optional<QVariant>> unsaved_;
    std::optional<WriteProblem::Reason> problem_;
    std::optional<QString> setAside_;
    bool keptUnreadable_ = false;
    std::function<void()> changed_;
};

} // namespace lumatra
