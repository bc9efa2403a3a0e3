#include "ReleaseDownload.h"

#include "Version.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <unistd.h>

namespace lumatra {

namespace {

constexpr int redirectLimit = 10;
constexpr int silenceMs = 30000;

} // namespace

ReleaseDownload::ReleaseDownload(ToolsRelease release, const QString& file, Progress progress,
                                 Finished finished)
    : release_(std::move(release))
    , file_(file)
    , progress_(std::move(progress))
    , finished_(std::move(finished))
{
}

ReleaseDownload::~ReleaseDownload()
{
    over_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void ReleaseDownload::start()
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(ToolsInstallFailure(file_.error() == QFileDevice::ResourceError
                                     ? ToolsInstallFailure::diskFull
                                     : ToolsInstallFailure::writeFailed));
        return;
    }
    QNetworkRequest request{QUrl(release_.url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(redirectLimit);
    request.setTransferTimeout(silenceMs);
    // Plain HTTP/1.1: over cleartext Qt would offer an h2c upgrade, and
    // while it waits on that it passes on nothing of a body that stalls.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Lumatra/" LUMATRA_VERSION));
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &ReleaseDownload::read);
    connect(reply_, &QNetworkReply::finished, this, &ReleaseDownload::done);
}

void ReleaseDownload::cancel()
{
    over_ = true;
    if (reply_)
        reply_->abort();
}

void ReleaseDownload::read()
{
    if (over_ || !reply_)
        return;
    // Only a successful answer's body is the release: an error page is not written.
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return;
    // Progress is told from the data itself: Qt's downloadProgress is held
    // back while a body stalls.
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    const qint64 total = length.isValid() ? length.toLongLong() : -1;
    const QByteArray chunk = reply_->readAll();
    received_ += chunk.size();
    if (received_ > release_.maximumDownload || total > release_.maximumDownload)
        return fail(ToolsInstallFailure(ToolsInstallFailure::oversized));
    // Written straight to the descriptor: QFile does not tell a full disk
    // from another write error.
    for (qsizetype done = 0; done < chunk.size();) {
        const ssize_t wrote = ::write(file_.handle(), chunk.constData() + done,
                                      size_t(chunk.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return fail(ToolsInstallFailure(errno == ENOSPC || errno == EDQUOT
                                                ? ToolsInstallFailure::diskFull
                                                : ToolsInstallFailure::writeFailed));
        done += wrote;
    }
    hash_.addData(chunk);
    progress_(received_, total);
}

std::optional<ToolsInstallFailure> ReleaseDownload::networkFailure() const
{
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299) &&
        reply_->error() != QNetworkReply::TooManyRedirectsError &&
        reply_->error() != QNetworkReply::InsecureRedirectError)
        return ToolsInstallFailure(ToolsInstallFailure::httpStatus, status.toString());
    switch (reply_->error()) {
    case QNetworkReply::NoError: return std::nullopt;
    case QNetworkReply::ConnectionRefusedError: return ToolsInstallFailure(ToolsInstallFailure::refused);
    case QNetworkReply::HostNotFoundError: return ToolsInstallFailure(ToolsInstallFailure::hostNotFound);
    // The transfer time-out aborts the reply as if cancelled.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: return ToolsInstallFailure(ToolsInstallFailure::timedOut);
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::UnknownProxyError: return ToolsInstallFailure(ToolsInstallFailure::secureChannel);
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return ToolsInstallFailure(ToolsInstallFailure::redirectLoop);
    case QNetworkReply::RemoteHostClosedError:
        // Closed after the answer began: the body is cut off.
        return ToolsInstallFailure(status.isValid() ? ToolsInstallFailure::truncated
                                                    : ToolsInstallFailure::offline);
    default: break;
    }
    return ToolsInstallFailure(ToolsInstallFailure::offline, reply_->errorString());
}

void ReleaseDownload::done()
{
    if (over_)
        return;
    if (auto failure = networkFailure())
        return fail(*failure);
    read();
    if (over_)
        return;
    // A body shorter than the server announced is cut off, whatever the socket said.
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received_)
        return fail(ToolsInstallFailure(ToolsInstallFailure::truncated));
    file_.close();
    if (QString::fromLatin1(hash_.result().toHex()) != release_.sha256)
        return fail(ToolsInstallFailure(ToolsInstallFailure::checksum));
    over_ = true;
    progress_(received_, received_);
    finished_(std::nullopt);
}

void ReleaseDownload::fail(ToolsInstallFailure failure)
{
    if (over_)
        return;
    over_ = true;
    if (reply_)
        reply_->abort();
    file_.close();
    finished_(std::move(failure));
}

} // namespace lumatra
