#include "ScratchMount.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace lumatra::testing {

namespace {

void mountOrThrow(const QString& path, unsigned long flags, const std::string& options)
{
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", flags, options.c_str()) != 0)
        throw std::runtime_error("cannot mount a tmpfs on " + path.toStdString() + ": " +
                                 std::strerror(errno));
}

} // namespace

std::optional<QString> ScratchMount::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("mounting a small tmpfs needs root");
    try {
        ScratchMount probe(16);
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

ScratchMount::ScratchMount(int kibibytes)
{
    if (!folder_.isValid())
        throw std::runtime_error("cannot make a folder to mount on");
    mountOrThrow(path(), MS_NOSUID | MS_NODEV, "size=" + std::to_string(kibibytes) + "k,mode=0700");
}

ScratchMount::~ScratchMount()
{
    ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

void ScratchMount::setReadOnly(bool readOnly)
{
    mountOrThrow(path(), MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0), "");
}

void ScratchMount::fill()
{
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("fill"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot fill the tmpfs");
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // A last partial block, so not one byte is left.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

void ScratchMount::free()
{
    QFile::remove(filePath(QStringLiteral("fill")));
}

} // namespace lumatra::testing
