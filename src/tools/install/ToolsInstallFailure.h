#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace lumatra {

// Why getting the tools failed: what the user is told in one line, with what
// to try. Thrown by ToolsInstallation; written by the download helper as the
// kind's name. Whatever the kind, nothing was installed and the tools that
// were there before are still there.
class ToolsInstallFailure : public std::exception {
public:
    enum Kind {
        offline,       // no network, or no route to the server
        refused,       // the server refused the connection
        hostNotFound,  // the server's name did not resolve
        timedOut,      // the server stopped answering
        secureChannel, // the TLS handshake or the certificate failed
        httpStatus,    // an HTTP error status; `detail` is the status code
        redirectLoop,  // too many redirects, or one to a less safe address
        truncated,     // the download ended early
        oversized,     // the download, or what it unpacks to, is too large
        checksum,      // the download is not the published release
        diskFull,      // no space left for the download or the tools
        writeFailed,   // the tools folder could not be written
        badArchive,    // the download is not a readable archive
        unsafeMember,  // a member would land outside its folder; `detail` names it
        incomplete,    // scrcpy, scrcpy-server or adb missing or not executable
        busy,          // another download of the tools is under way
        unavailable,   // the download helper is missing or ended unexpectedly
    };

    explicit ToolsInstallFailure(Kind kind, QString detail = {})
        : kind_(kind), detail_(std::move(detail))
    {
    }

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    // The name the helper writes ("checksum", "http_status").
    static const char* name(Kind kind);
    static std::optional<Kind> fromName(const QByteArray& name);
    // The text key of the one-line message ("install.failed.checksum").
    QString key() const;
    const char* what() const noexcept override { return name(kind_); }

    friend bool operator==(const ToolsInstallFailure& a, const ToolsInstallFailure& b)
    {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

private:
    Kind kind_;
    QString detail_;
};

} // namespace lumatra
