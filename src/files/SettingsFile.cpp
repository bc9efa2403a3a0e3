#include "SettingsFile.h"

#include "FilesLog.h"

#include <QFile>

namespace lumatra {

namespace {

// "<path>.bad", or "<path>.bad.2" and on when an older one is kept there.
QString asidePath(const QString& path)
{
    QString aside = path + QStringLiteral(".bad");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".bad.%1").arg(n);
    return aside;
}

} // namespace

SettingsFile::SettingsFile(QString path)
    : path_(std::move(path))
{
    open();
    // With an application object, QSettings reads the file on first use:
    // read it now to learn whether it parsed.
    settings_->allKeys();
    if (settings_->status() != QSettings::FormatError)
        return;
    // Rewriting it would drop what the parser skipped: keep it for the user.
    settings_.reset();
    const QString aside = asidePath(path_);
    if (QFile::rename(path_, aside)) {
        setAside_ = aside;
        qCWarning(lcFiles, "The settings file %s could not be read; kept as %s",
                  qUtf8Printable(path_), qUtf8Printable(aside));
    } else {
        keptUnreadable_ = true;
        qCWarning(lcFiles,
                  "The settings file %s could not be read nor moved aside; nothing "
                  "will be saved",
                  qUtf8Printable(path_));
    }
    open();
}

SettingsFile::~SettingsFile() = default;

void SettingsFile::open()
{
    settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

QVariant SettingsFile::value(const QString& key) const
{
    const auto found = unsaved_.find(key);
    if (found != unsaved_.end())
        return found->second.value_or(QVariant());
    return settings_->value(key);
}

bool SettingsFile::write(const std::vector<Change>& changes)
{
    for (const auto& [key, value] : changes)
        unsaved_[key] = value;
    const auto before = problem_;
    if (keptUnreadable_) {
        problem_ = WriteProblem::failed;
    } else {
        // QSettings keeps a failed status for good, and its instances share
        // one cache per file: only a fresh one, whose first read flushes what
        // is pending, tells whether writing works again.
        if (problem_)
            open();
        for (const auto& [key, value] : unsaved_) {
            if (value)
                settings_->setValue(key, *value);
            else
                settings_->remove(key);
        }
        settings_->sync();
        if (settings_->status() == QSettings::NoError) {
            unsaved_.clear();
            problem_.reset();
        } else {
            problem_ = WriteProblem::of(path_);
            qCWarning(lcFiles, "Could not save the settings to %s: %s", qUtf8Printable(path_),
                      WriteProblem::describe(*problem_));
        }
    }
    if (problem_ != before && changed_)
        changed_();
    return !problem_;
}

} // namespace lumatra
