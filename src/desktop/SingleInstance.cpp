#include "SingleInstance.h"

#include "DesktopLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace lumatra {

namespace {

using namespace std::chrono_literals;

// "lumatra-launch", one argument a line, an empty line; the answer "ok".
const QByteArray greeting = QByteArrayLiteral("lumatra-launch\n");
const QByteArray answer = QByteArrayLiteral("ok\n");
constexpr qsizetype messageLimit = 4096;
constexpr auto handOverLimit = 5s;
// Out of descriptors: how long the listener rests before it tries again.
constexpr auto descriptorPause = 250ms;
const QString socketName = QStringLiteral("/instance.socket");

QByteArray message(const QStringList& arguments)
{
    QByteArray bytes = greeting;
    for (const QString& argument : arguments)
        bytes += argument.toUtf8() + '\n';
    return bytes + '\n';
}

// The arguments of a complete message; none while it is incomplete or wrong.
std::optional<QStringList> decode(const QByteArray& bytes)
{
    if (!bytes.startsWith(greeting) || !bytes.endsWith('\n'))
        return std::nullopt;
    QStringList arguments;
    qsizetype start = greeting.size();
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            return std::nullopt;
        if (end == start)
            return end + 1 == bytes.size() ? std::optional(arguments) : std::nullopt;
        arguments << QString::fromUtf8(bytes.mid(start, end - start));
        start = end + 1;
    }
}

bool peerIsUs(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// A folder only we can enter: made if missing, refused if anyone else owns
// it or may look inside (another user could put a socket of theirs there).
bool ownFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// The launch socket's address; none when the path does not fit.
std::optional<sockaddr_un> socketAddress(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    return address;
}

} // namespace

// A later launch, connected, until its message is whole or it is dropped.
// Dropped from its own notifier's or timer's signal, so it goes through
// deleteLater.
struct SingleInstance::Launch : QObject {
    QSocketNotifier* readable;
    QTimer* limit;
    QByteArray bytes;

    explicit Launch(int fd)
        : readable(new QSocketNotifier(fd, QSocketNotifier::Read, this))
        , limit(new QTimer(this))
    {
        limit->setSingleShot(true);
    }
};

QString SingleInstance::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder as the base directory rules want it: absolute, ours,
    // owner only. Never a shared temporary folder, where another user could
    // make our folder first.
    struct stat info {};
    const QByteArray path = QFile::encodeName(runtime);
    const bool usable = runtime.startsWith(u'/') && ::stat(path.constData(), &info) == 0 &&
                        S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
                        (info.st_mode & 077) == 0;
    const QString chosen = chooseFolder(
        usable ? std::optional(runtime) : std::nullopt,
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    // The cache folder's parents are the user's own; the last one is made
    // and checked by `claim`.
    if (!chosen.isEmpty() && !(usable && chosen == runtime + QStringLiteral("/lumatra")))
        QDir().mkpath(QFileInfo(chosen).absolutePath());
    return chosen;
}

QString SingleInstance::chooseFolder(const std::optional<QString>& runtime, const QString& cache)
{
    const auto fits = [](const QString& folder) {
        return socketAddress(folder + socketName).has_value();
    };
    if (runtime && !runtime->isEmpty() && fits(*runtime + QStringLiteral("/lumatra")))
        return *runtime + QStringLiteral("/lumatra");
    const QString private_ = cache + QStringLiteral("/lumatra/instance");
    if (cache.startsWith(u'/') && fits(private_))
        return private_;
    return {};
}

SingleInstance::SingleInstance(QString folder)
    : folder_(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    for (auto& [fd, launch] : launches_) {
        launch.reset();
        ::close(fd);
    }
    if (server_ >= 0) {
        serverNotifier_.reset();
        ::close(server_);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (lock_ >= 0)
        ::close(lock_);
}

QString SingleInstance::socketPath() const
{
    return folder_ + socketName;
}

SingleInstance::Role SingleInstance::claim()
{
    if (lock_ >= 0)
        return Role::first;
    // A socket nobody can reach would turn every later launch away.
    if (folder_.isEmpty() || !socketAddress(socketPath())) {
        qCWarning(lcDesktop, "Single instance unavailable: no folder for a launch socket (%s)",
                  qUtf8Printable(socketPath()));
        return Role::alone;
    }
    if (!ownFolder(folder_)) {
        qCWarning(lcDesktop, "Single instance unavailable: %s is not a private folder",
                  qUtf8Printable(folder_));
        return Role::alone;
    }
    const QByteArray lockPath = QFile::encodeName(folder_ + QStringLiteral("/instance.lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Role::alone;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock_ = fd;
        return Role::first;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? Role::second : Role::alone;
}

bool SingleInstance::handOver(const QStringList& arguments)
{
    const auto address = socketAddress(socketPath());
    if (!address)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + handOverLimit;
    int fd = -1;
    // The running instance may hold the lock but not serve yet.
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
            break;
        const int error = errno;
        ::close(fd);
        if ((error != ENOENT && error != ECONNREFUSED) ||
            std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    bool delivered = peerIsUs(fd) && sendAll(fd, message(arguments));
    QByteArray reply;
    while (delivered && !reply.endsWith('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, std::max<int>(0, int(left.count())));
        if (polled < 0 && errno == EINTR)
            continue;
        char buffer[16];
        const ssize_t n = polled > 0 ? ::read(fd, buffer, sizeof buffer) : -1;
        if (n <= 0)
            delivered = false;
        else
            reply.append(buffer, n);
    }
    ::close(fd);
    return delivered && reply == answer;
}

bool SingleInstance::listen()
{
    if (lock_ < 0)
        return false;
    if (server_ >= 0)
        return true;
    const auto address = socketAddress(socketPath());
    const QByteArray path = QFile::encodeName(socketPath());
    // Ours to remove: we hold the lock, so whoever made it is gone.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Owner only, as the folder is.
    if (!address || fd < 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        qCWarning(lcDesktop, "Single instance unavailable: cannot serve %s: %s",
                  qUtf8Printable(socketPath()), address ? std::strerror(errno) : "path too long");
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    server_ = fd;
    serverNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(serverNotifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    for (;;) {
        const int fd = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // The waiting launch stays queued and keeps the socket readable:
            // rest a moment rather than be woken for it again at once.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pause(errno);
            return; // EAGAIN: none left; anything else: the next one may do
        }
        paused_ = false;
        if (!peerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        auto& launch = *launches_.emplace(fd, std::make_unique<Launch>(fd)).first->second;
        connect(launch.readable, &QSocketNotifier::activated, this, [this, fd] { read(fd); });
        // A launch that connects and says nothing is dropped.
        connect(launch.limit, &QTimer::timeout, this, [this, fd] { drop(fd); });
        launch.limit->start(handOverLimit);
        read(fd);
    }
}

void SingleInstance::pause(int error)
{
    if (!paused_)
        qCWarning(lcDesktop, "Launch socket paused: %s", std::strerror(error));
    paused_ = true;
    serverNotifier_->setEnabled(false);
    QTimer::singleShot(descriptorPause, this, [this] {
        if (!serverNotifier_)
            return;
        serverNotifier_->setEnabled(true);
        accept();
    });
}

void SingleInstance::read(int fd)
{
    Launch& launch = *launches_.at(fd);
    bool ended = false; // the launch hung up, or its socket broke
    char buffer[1024];
    while (!ended) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        ended = n <= 0;
        if (n > 0)
            launch.bytes.append(buffer, n);
        if (launch.bytes.size() > messageLimit ||
            !greeting.startsWith(launch.bytes.left(greeting.size()))) {
            drop(fd);
            return;
        }
    }
    const auto arguments = decode(launch.bytes);
    if (!arguments) {
        if (ended)
            drop(fd);
        return;
    }
    sendAll(fd, answer);
    drop(fd);
    emit received(*arguments);
}

void SingleInstance::drop(int fd)
{
    const auto found = launches_.find(fd);
    if (found == launches_.end())
        return;
    Launch* launch = found->second.release();
    launches_.erase(found);
    launch->readable->setEnabled(false); // before the socket closes
    launch->limit->stop();
    ::close(fd);
    launch->deleteLater();
}

} // namespace lumatra
