#pragma once

#include "tools/install/ToolsInstallFailure.h"
#include "tools/install/ToolsRelease.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>

#include <functional>
#include <optional>

class QNetworkReply;

namespace lumatra {

// Fetches the release into a file, hashing it on the way, and refuses more
// than the release's maximum. Redirects are followed (at most 10, never from
// HTTPS to HTTP); a server silent for 30 s ends the download.
//
// Main thread; used by the download helper only. `finished` is called once:
// with none when the whole body is in the file and its SHA-256 is the
// release's, else with the failure (the file is then to be thrown away).
class ReleaseDownload : public QObject {
    Q_OBJECT

public:
    using Finished = std::function<void(std::optional<ToolsInstallFailure>)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;

    ReleaseDownload(ToolsRelease release, const QString& file, Progress progress,
                    Finished finished);
    ~ReleaseDownload() override;

    void start();
    // Ends the download; `finished` is not called.
    void cancel();

private:
    void read();
    void done();
    void fail(ToolsInstallFailure failure);
    std::optional<ToolsInstallFailure> networkFailure() const;

    ToolsRelease release_;
    QFile file_;
    Progress progress_;
    Finished finished_;
    QNetworkAccessManager network_;
    QNetworkReply* reply_ = nullptr;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 received_ = 0;
    bool over_ = false;
};

} // namespace lumatra
