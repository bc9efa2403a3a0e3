#include "ReleaseDownload.h"

#include "Version.h"

#include <QNetworkReply>
#include <QNetworkRequest>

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
    // Unbuffered: a full disk shows at the write that hits it.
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
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Lumatra/" LUMATRA_VERSION));
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &ReleaseDownload::read);
    connect(reply_, &QNetworkReply::finished, this, &ReleaseDownload::done);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64, qint64 total) {
        if (total > release_.maximumDownload)
            return fail(ToolsInstallFailure(ToolsInstallFailure::oversized));
        progress_(received_, total);
    });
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
    const QByteArray chunk = reply_->readAll();
    received_ += chunk.size();
    if (received_ > release_.maximumDownload)
        return fail(ToolsInstallFailure(ToolsInstallFailure::oversized));
    if (file_.write(chunk) != chunk.size())
        return fail(ToolsInstallFailure(file_.error() == QFileDevice::ResourceError
                                            ? ToolsInstallFailure::diskFull
                                            : ToolsInstallFailure::writeFailed));
    hash_.addData(chunk);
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
