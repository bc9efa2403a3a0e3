#include "FakePhone.h"

#include <QByteArray>
#include <QMap>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace lumatra::testing {

namespace {

constexpr quint32 commandWord(const char (&name)[5])
{
    return quint32(quint8(name[0])) | quint32(quint8(name[1])) << 8 |
           quint32(quint8(name[2])) << 16 | quint32(quint8(name[3])) << 24;
}

constexpr quint32 CNXN = commandWord("CNXN");
constexpr quint32 OPEN = commandWord("OPEN");
constexpr quint32 OKAY = commandWord("OKAY");
constexpr quint32 WRTE = commandWord("WRTE");
constexpr quint32 CLSE = commandWord("CLSE");

constexpr quint32 protocolVersion = 0x01000001;
constexpr quint32 deviceMaxPayload = 256 * 1024;
constexpr int headerSize = 24;
// Shell output goes out in pieces well under any payload limit.
constexpr int outputChunk = 64 * 1024;

enum ShellPacket : char { stdoutPacket = 1, stderrPacket = 2, exitPacket = 3 };

[[noreturn]] void throwErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

void putWord(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char(value >> (8 * i)));
}

quint32 wordAt(const QByteArray& in, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(in[offset + i])) << (8 * i);
    return value;
}

QByteArray message(quint32 command, quint32 arg0, quint32 arg1, const QByteArray& data = {})
{
    quint32 sum = 0;
    for (char byte : data)
        sum += quint8(byte);
    QByteArray out;
    putWord(out, command);
    putWord(out, arg0);
    putWord(out, arg1);
    putWord(out, quint32(data.size()));
    putWord(out, sum);
    putWord(out, command ^ 0xffffffffu);
    return out + data;
}

QByteArray shellPacket(char id, const QByteArray& payload)
{
    QByteArray out(1, id);
    putWord(out, quint32(payload.size()));
    return out + payload;
}

// A listening socket on 127.0.0.1:`port`; 0 picks one outside the range the
// adb server scans for emulators.
int listenOn(quint16 port, quint16& bound)
{
    std::vector<int> rejected;
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throwErrno("socket");
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            const int error = errno;
            ::close(fd);
            for (int r : rejected)
                ::close(r);
            throw std::system_error(error, std::generic_category(), "bind");
        }
        bound = ntohs(address.sin_port);
        if (port != 0 || bound < 5555 || bound > 5585) {
            for (int r : rejected)
                ::close(r);
            return fd;
        }
        rejected.push_back(fd); // kept open so the next bind gets another port
    }
}

} // namespace

class FakePhone::Server {
public:
    Server(QString serial, QString model, QString product, QString device)
        : banner_(QStringLiteral("device::ro.product.name=%1;ro.product.model=%2;"
                                 "ro.product.device=%3;features=shell_v2,cmd")
                      .arg(product, model, device)
                      .toUtf8())
    {
        properties_.insert(QStringLiteral("ro.serialno"), serial);
        properties_.insert(QStringLiteral("ro.product.model"), model);
        properties_.insert(QStringLiteral("ro.product.name"), product);
        properties_.insert(QStringLiteral("ro.product.device"), device);
    }

    ~Server()
    {
        if (thread_.joinable()) {
            call([this] { stopping_ = true; });
            thread_.join();
        }
        closeAll();
        if (wake_ >= 0)
            ::close(wake_);
    }

    quint16 start(quint16 port)
    {
        if (thread_.joinable())
            throw std::logic_error("FakePhone started twice");
        quint16 bound = 0;
        listener_ = listenOn(port, bound);
        port_ = bound;
        listening_ = true;
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0)
            throwErrno("eventfd");
        thread_ = std::thread([this] { serve(); });
        return bound;
    }

    quint16 port() const { return port_; }

    void setProperty(const QString& name, const QString& value)
    {
        const std::lock_guard lock(mutex_);
        properties_.insert(name, value);
    }

    void setShellResult(const QString& command, const QString& output, int exitCode,
                        const QString& errorOutput)
    {
        const std::lock_guard lock(mutex_);
        results_.insert(command, {output.toUtf8(), errorOutput.toUtf8(), exitCode});
    }

    void dropOff()
    {
        onThread([this] { closeAll(); });
    }

    quint16 comeBack(std::optional<quint16> port)
    {
        onThread([this] { closeAll(); });
        quint16 bound = 0;
        const int fd = listenOn(port.value_or(port_.load()), bound);
        port_ = bound;
        onThread([this, fd] {
            listener_ = fd;
            listening_ = true;
        });
        return bound;
    }

    bool isListening() const { return listening_; }

    void freeze(bool frozen)
    {
        onThread([this, frozen] { frozen_ = frozen; });
    }

    QStringList shellCommands() const
    {
        const std::lock_guard lock(mutex_);
        return commands_;
    }

    int connectionCount() const { return connectionCount_; }

private:
    struct ShellResult {
        QByteArray output;
        QByteArray errorOutput;
        int exitCode = 0;
    };

    // One service the host opened; its writes go out one at a time, each
    // after the host acknowledged the one before, then CLSE.
    struct Stream {
        quint32 hostId = 0;
        std::list<QByteArray> pending;
    };

    struct Connection {
        int fd = -1;
        QByteArray in;
        QByteArray out;
        quint32 hostMaxPayload = deviceMaxPayload;
        std::map<quint32, Stream> streams;
    };

    // Runs `work` on the serving thread and waits for it, so the phone's
    // state has changed when the caller goes on.
    void onThread(std::function<void()> work)
    {
        if (!thread_.joinable()) {
            work();
            return;
        }
        call(std::move(work));
    }

    void call(std::function<void()> work)
    {
        std::packaged_task<void()> task(std::move(work));
        auto done = task.get_future();
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        const quint64 one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        done.get();
    }

    void runTasks()
    {
        quint64 count = 0;
        [[maybe_unused]] auto got = ::read(wake_, &count, sizeof count);
        std::vector<std::packaged_task<void()>> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
    }

    void closeAll()
    {
        for (auto& connection : connections_)
            ::close(connection.fd);
        connections_.clear();
        connectionCount_ = 0;
        if (listener_ >= 0)
            ::close(std::exchange(listener_, -1));
        listening_ = false;
    }

    void serve()
    {
        while (!stopping_) {
            std::vector<pollfd> fds{{wake_, POLLIN, 0}};
            if (listener_ >= 0)
                fds.push_back({listener_, POLLIN, 0});
            const size_t first = fds.size();
            for (const auto& connection : connections_) {
                short events = 0;
                if (!frozen_)
                    events = short(POLLIN | (connection.out.isEmpty() ? 0 : POLLOUT));
                fds.push_back({connection.fd, events, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Connections are served before the tasks, which may close them.
            std::vector<int> closed;
            for (size_t i = first; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                auto connection =
                    std::find_if(connections_.begin(), connections_.end(),
                                 [&](const Connection& c) { return c.fd == fds[i].fd; });
                if (!serveConnection(*connection, fds[i].revents))
                    closed.push_back(connection->fd);
            }
            for (int fd : closed) {
                ::close(fd);
                std::erase_if(connections_, [fd](const Connection& c) { return c.fd == fd; });
            }
            connectionCount_ = int(connections_.size());
            if (first > 1 && fds[1].revents & POLLIN)
                acceptAll();
            if (fds[0].revents & POLLIN)
                runTasks();
        }
    }

    void acceptAll()
    {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            // Without it every small reply waits for the host's delayed ACK.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            connections_.push_back({fd, {}, {}, deviceMaxPayload, {}});
        }
        connectionCount_ = int(connections_.size());
    }

    // False when the connection is finished with.
    bool serveConnection(Connection& connection, short revents)
    {
        if (revents & POLLIN) {
            char buffer[64 * 1024];
            const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                return false;
            if (got > 0)
                connection.in.append(buffer, int(got));
            if (!handleMessages(connection))
                return false;
        } else if (revents & (POLLHUP | POLLERR)) {
            return false;
        }
        return flush(connection);
    }

    bool flush(Connection& connection)
    {
        while (!connection.out.isEmpty()) {
            const ssize_t sent = ::send(connection.fd, connection.out.constData(),
                                        size_t(connection.out.size()), MSG_NOSIGNAL);
            if (sent < 0)
                return errno == EAGAIN || errno == EINTR;
            connection.out.remove(0, int(sent));
        }
        return true;
    }

    bool handleMessages(Connection& connection)
    {
        while (connection.in.size() >= headerSize) {
            const quint32 command = wordAt(connection.in, 0);
            const quint32 arg0 = wordAt(connection.in, 4);
            const quint32 arg1 = wordAt(connection.in, 8);
            const quint32 length = wordAt(connection.in, 12);
            if (wordAt(connection.in, 20) != (command ^ 0xffffffffu) || length > 16 * 1024 * 1024)
                return false; // not adb: drop the connection like a real device
            if (connection.in.size() < headerSize + int(length))
                return true;
            const QByteArray data = connection.in.mid(headerSize, int(length));
            connection.in.remove(0, headerSize + int(length));
            handle(connection, command, arg0, arg1, data);
        }
        return true;
    }

    void handle(Connection& connection, quint32 command, quint32 arg0, quint32 arg1,
                const QByteArray& data)
    {
        switch (command) {
        case CNXN:
            connection.hostMaxPayload = arg1;
            connection.out += message(CNXN, protocolVersion, deviceMaxPayload, banner_);
            break;
        case OPEN:
            open(connection, arg0, data);
            break;
        case OKAY: // the host took our last write on stream arg1
            sendNext(connection, arg1);
            break;
        case WRTE: // input, window size or close-stdin: taken and ignored
            connection.out += message(OKAY, arg1, arg0);
            break;
        case CLSE:
            connection.streams.erase(arg1);
            break;
        default: // AUTH, SYNC, STLS: never asked for by this device
            break;
        }
    }

    void open(Connection& connection, quint32 hostId, QByteArray service)
    {
        if (service.endsWith('\0'))
            service.chop(1);
        // "shell:CMD" (protocol v1) or "shell,v2,raw:CMD" (v2; options before the colon).
        const int colon = service.indexOf(':');
        const QByteArray name = service.left(colon < 0 ? service.size() : colon);
        if (colon < 0 || !(name == "shell" || name.startsWith("shell,"))) {
            connection.out += message(CLSE, 0, hostId);
            return;
        }
        const bool v2 = name.split(',').contains("v2");
        const QString text = QString::fromUtf8(service.mid(colon + 1));
        const ShellResult result = run(text);

        const quint32 localId = nextId_++;
        Stream stream{hostId, {}};
        const int chunk = int(std::min<quint32>(connection.hostMaxPayload, outputChunk)) - 5;
        const auto queue = [&](char id, const QByteArray& bytes) {
            for (int at = 0; at < bytes.size(); at += chunk)
                stream.pending.push_back(v2 ? shellPacket(id, bytes.mid(at, chunk))
                                            : bytes.mid(at, chunk));
        };
        queue(stdoutPacket, result.output);
        queue(stderrPacket, result.errorOutput);
        if (v2)
            stream.pending.push_back(shellPacket(exitPacket, QByteArray(1, char(result.exitCode))));
        connection.out += message(OKAY, localId, hostId);
        connection.streams[localId] = std::move(stream);
        sendNext(connection, localId);
    }

    void sendNext(Connection& connection, quint32 localId)
    {
        const auto found = connection.streams.find(localId);
        if (found == connection.streams.end())
            return;
        Stream& stream = found->second;
        if (stream.pending.empty()) {
            // Without the CLSE the adb client waits on after the exit packet.
            connection.out += message(CLSE, localId, stream.hostId);
            connection.streams.erase(found);
            return;
        }
        connection.out += message(WRTE, localId, stream.hostId, stream.pending.front());
        stream.pending.pop_front();
    }

    ShellResult run(const QString& command)
    {
        const std::lock_guard lock(mutex_);
        commands_.append(command);
        if (const auto scripted = results_.constFind(command); scripted != results_.cend())
            return *scripted;
        if (command == QLatin1String("true"))
            return {};
        if (command.startsWith(QLatin1String("getprop "))) {
            const QString name = command.mid(8).trimmed();
            return {(properties_.value(name) + QLatin1Char('\n')).toUtf8(), {}, 0};
        }
        return {{},
                QStringLiteral("/system/bin/sh: %1: not found\n")
                    .arg(command.section(QLatin1Char(' '), 0, 0))
                    .toUtf8(),
                127};
    }

    const QByteArray banner_;
    std::thread thread_;
    int wake_ = -1;
    std::atomic<quint16> port_{0};
    std::atomic<bool> listening_{false};
    std::atomic<int> connectionCount_{0};

    // Guarded by mutex_.
    mutable std::mutex mutex_;
    QMap<QString, QString> properties_;
    QMap<QString, ShellResult> results_;
    QStringList commands_;
    std::vector<std::packaged_task<void()>> tasks_;

    // Owned by the serving thread once it runs.
    int listener_ = -1;
    std::vector<Connection> connections_;
    quint32 nextId_ = 1;
    bool frozen_ = false;
    bool stopping_ = false;
};

FakePhone::FakePhone(QString serial, QString model, QString product, QString device)
    : server_(std::make_unique<Server>(std::move(serial), std::move(model), std::move(product),
                                       std::move(device)))
{
}

FakePhone::~FakePhone() = default;

quint16 FakePhone::start(quint16 port) { return server_->start(port); }
quint16 FakePhone::port() const { return server_->port(); }
QString FakePhone::address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

void FakePhone::setProperty(const QString& name, const QString& value)
{
    server_->setProperty(name, value);
}

void FakePhone::setShellResult(const QString& command, const QString& output, int exitCode,
                               const QString& errorOutput)
{
    server_->setShellResult(command, output, exitCode, errorOutput);
}

void FakePhone::dropOff() { server_->dropOff(); }
quint16 FakePhone::comeBack(std::optional<quint16> port) { return server_->comeBack(port); }
bool FakePhone::isListening() const { return server_->isListening(); }
void FakePhone::freeze(bool frozen) { server_->freeze(frozen); }
QStringList FakePhone::shellCommands() const { return server_->shellCommands(); }
int FakePhone::connectionCount() const { return server_->connectionCount(); }

} // namespace lumatra::testing
