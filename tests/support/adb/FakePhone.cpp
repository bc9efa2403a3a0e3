#include "FakePhone.h"

#include <QByteArray>
#include <QCryptographicHash>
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
#include <chrono>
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

// How many of the last shell commands are kept for shellCommands().
constexpr qsizetype keptCommands = 256;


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

// What the scrcpy client expects of its server (app/src/server.c, demuxer.c).
const QString serverFile = QStringLiteral("/data/local/tmp/scrcpy-server.jar");
const QString serverClass = QStringLiteral("com.genymobile.scrcpy.Server");
constexpr int deviceNameLength = 64;
constexpr quint32 h264Codec = 0x68323634; // "h264"
constexpr quint64 configFlag = quint64(1) << 63;
constexpr quint64 keyFrameFlag = quint64(1) << 62;
// Frames wait while this many writes to the client are unacknowledged.
constexpr size_t videoBacklog = 8;

void putBigEndian(QByteArray& out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
}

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

    void refuseReverse(bool refused)
    {
        onThread([this, refused] { refuseReverse_ = refused; });
    }

    QStringList reverseTunnels()
    {
        QStringList tunnels;
        onThread([&] {
            for (const auto& connection : connections_)
                for (const auto& [local, remote] : connection.reverses)
                    tunnels << QString::fromUtf8(local + ' ' + remote);
        });
        return tunnels;
    }

    QStringList shellCommands() const
    {
        const std::lock_guard lock(mutex_);
        return commands_;
    }

    int connectionCount() const { return connectionCount_; }

    void setVideo(TestPatternVideo video)
    {
        onThread([this, &video] { video_ = std::move(video); });
    }

    void setFault(MirrorFault fault)
    {
        onThread([this, fault] {
            fault_ = fault;
            if (fault == MirrorFault::dropStream || fault == MirrorFault::dieMidStream)
                cutMirror(fault);
        });
    }

    QList<PushedFile> pushedFiles() const
    {
        const std::lock_guard lock(mutex_);
        return pushes_;
    }

    QList<ControlMessage> controlMessages() const
    {
        const std::lock_guard lock(mutex_);
        return controls_;
    }

    int framesSent() const { return framesSent_; }
    bool mirrorServerRunning() const { return mirrorRunning_; }

private:
    struct ShellResult {
        QByteArray output;
        QByteArray errorOutput;
        int exitCode = 0;
    };

    enum class Kind { shell, sync, mirrorShell, video, audio, control };

    // One service the host opened; its writes go out one at a time, each
    // after the host acknowledged the one before, then CLSE unless it stays
    // open (a running server and its sockets).
    struct Stream {
        quint32 hostId = 0;
        std::list<QByteArray> pending;
        Kind kind = Kind::shell;
        bool inFlight = false;
        bool keepOpen = false;
        bool opening = false; // opened by this side, not yet taken by the host
        QByteArray in; // what the host wrote and is not read yet
        // A file being pushed: its path once SEND came, its bytes so far.
        std::optional<QString> pushPath;
        QByteArray pushed;
    };

    // The scrcpy server started by `app_process`, with the sockets the
    // client opened through its forward tunnel so far.
    struct MirrorServer {
        int fd = -1; // the connection it runs on
        quint32 shell = 0;
        QByteArray socketName;
        bool video = true, audio = true, control = true, dummyByte = true;
        bool forward = false; // the client connects; else the server does, through reverse
        std::vector<quint32> sockets; // video, audio, control: those it has
        quint32 videoSocket = 0, controlSocket = 0;
        bool streaming = false;
        qsizetype nextPacket = 0;
        qint64 frames = 0;
        std::chrono::steady_clock::time_point nextFrame;

        size_t expected() const { return size_t(video) + size_t(audio) + size_t(control); }
    };

    struct Connection {
        int fd = -1;
        QByteArray in;
        QByteArray out;
        quint32 hostMaxPayload = deviceMaxPayload;
        std::map<quint32, Stream> streams;
        // `adb reverse` listeners on this transport, in the order they were
        // made: the device's socket name and where the host connects it.
        std::vector<std::pair<QByteArray, QByteArray>> reverses;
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
        mirror_.reset();
        mirrorRunning_ = false;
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
            if (::poll(fds.data(), fds.size(), frameTimeout()) < 0) {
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
                if (mirror_ && mirror_->fd == fd) {
                    mirror_.reset();
                    mirrorRunning_ = false;
                }
                ::close(fd);
                std::erase_if(connections_, [fd](const Connection& c) { return c.fd == fd; });
            }
            connectionCount_ = int(connections_.size());
            if (first > 1 && fds[1].revents & POLLIN)
                acceptAll();
            if (fds[0].revents & POLLIN)
                runTasks();
            sendDueFrame();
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
            connections_.push_back({fd, {}, {}, deviceMaxPayload, {}, {}});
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
        case OKAY: // the host took our last write on stream arg1, or our OPEN
            if (const auto found = connection.streams.find(arg1); found != connection.streams.end()) {
                found->second.inFlight = false;
                if (std::exchange(found->second.opening, false)) {
                    found->second.hostId = arg0;
                    mirrorSocketOpened(connection);
                }
            }
            sendNext(connection, arg1);
            break;
        case WRTE:
            connection.out += message(OKAY, arg1, arg0);
            received(connection, arg1, data);
            break;
        case CLSE:
            closedByHost(connection, arg1);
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
        if (service == "sync:") {
            const quint32 localId = nextId_++;
            connection.out += message(OKAY, localId, hostId);
            Stream stream;
            stream.hostId = hostId;
            stream.kind = Kind::sync;
            stream.keepOpen = true;
            connection.streams[localId] = std::move(stream);
            return;
        }
        if (name == "localabstract") {
            acceptMirrorSocket(connection, hostId, service.mid(colon + 1));
            return;
        }
        if (name == "reverse" && !refuseReverse_) {
            if (const auto answer = reverse(connection, service.mid(colon + 1)))
                reply(connection, hostId, *answer);
            else
                connection.out += message(CLSE, 0, hostId);
            return;
        }
        if (colon < 0 || !(name == "shell" || name.startsWith("shell,"))) {
            connection.out += message(CLSE, 0, hostId);
            return;
        }
        const bool v2 = name.split(',').contains("v2");
        const QString text = QString::fromUtf8(service.mid(colon + 1));
        if (text.contains(serverClass) && v2) {
            startMirror(connection, hostId, text);
            return;
        }
        const ShellResult result = run(text);

        const quint32 localId = nextId_++;
        Stream stream;
        stream.hostId = hostId;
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
        if (stream.inFlight || stream.opening)
            return;
        if (stream.pending.empty()) {
            if (stream.keepOpen)
                return;
            // Without the CLSE the adb client waits on after the exit packet.
            connection.out += message(CLSE, localId, stream.hostId);
            connection.streams.erase(found);
            return;
        }
        connection.out += message(WRTE, localId, stream.hostId, stream.pending.front());
        stream.pending.pop_front();
        stream.inFlight = true;
    }

    // Queues `bytes` on the stream in pieces the host takes.
    void write(Connection& connection, quint32 localId, const QByteArray& bytes)
    {
        const auto found = connection.streams.find(localId);
        if (found == connection.streams.end())
            return;
        const int chunk = int(std::min<quint32>(connection.hostMaxPayload, outputChunk));
        for (qsizetype at = 0; at < bytes.size(); at += chunk)
            found->second.pending.push_back(bytes.mid(at, chunk));
        sendNext(connection, localId);
    }

    void writeShell(Connection& connection, quint32 localId, char id, const QByteArray& bytes)
    {
        write(connection, localId, shellPacket(id, bytes));
    }

    // Closes a stream from this side once what is queued has gone.
    void finish(Connection& connection, quint32 localId)
    {
        const auto found = connection.streams.find(localId);
        if (found == connection.streams.end())
            return;
        found->second.keepOpen = false;
        sendNext(connection, localId);
    }

    // Closes a stream from this side at once, dropping what is queued.
    void cut(Connection& connection, quint32 localId)
    {
        const auto found = connection.streams.find(localId);
        if (found == connection.streams.end())
            return;
        connection.out += message(CLSE, localId, found->second.hostId);
        connection.streams.erase(found);
    }

    Connection* connectionOf(int fd)
    {
        for (auto& connection : connections_)
            if (connection.fd == fd)
                return &connection;
        return nullptr;
    }

    void received(Connection& connection, quint32 localId, const QByteArray& data)
    {
        const auto found = connection.streams.find(localId);
        if (found == connection.streams.end())
            return;
        Stream& stream = found->second;
        if (stream.kind == Kind::sync) {
            stream.in += data;
            serveSync(connection, localId);
        } else if (stream.kind == Kind::control) {
            stream.in += data;
            while (auto control = ControlMessage::take(stream.in)) {
                const bool uhid = control->type == ControlMessage::uhidCreate;
                {
                    const std::lock_guard lock(mutex_);
                    controls_.append(std::move(*control));
                }
                if (uhid && fault_ == MirrorFault::failUhid && mirror_) {
                    // What the server says where the phone has no /dev/uhid.
                    writeShell(connection, mirror_->shell, stderrPacket,
                               "[server] ERROR: Controller error\njava.io.IOException: "
                               "android.system.ErrnoException: open failed: ENOENT (No such "
                               "file or directory)\n");
                    endMirror(connection, 1);
                    return; // the stream is gone
                }
            }
        }
        // Shell input, window size or close-stdin: taken and ignored.
    }

    void closedByHost(Connection& connection, quint32 localId)
    {
        const auto found = connection.streams.find(localId);
        if (found == connection.streams.end())
            return;
        const Kind kind = found->second.kind;
        connection.streams.erase(found);
        // The server ends with its client: a closed socket or a killed shell.
        if (mirror_ && mirror_->fd == connection.fd && kind != Kind::shell && kind != Kind::sync)
            endMirror(connection, 0);
    }

    // The file sync service, as far as `adb push` uses it: STAT of the
    // destination, SEND path,mode, DATA..., DONE, QUIT.
    void serveSync(Connection& connection, quint32 localId)
    {
        Stream& stream = connection.streams[localId];
        while (stream.in.size() >= 8) {
            const QByteArray id = stream.in.left(4);
            const quint32 length = wordAt(stream.in, 4);
            const bool sized = id != "DONE";
            if (sized && stream.in.size() < 8 + qsizetype(length))
                return;
            const QByteArray body = sized ? stream.in.mid(8, length) : QByteArray();
            stream.in.remove(0, sized ? 8 + qsizetype(length) : 8);
            if (id == "STAT" || id == "LSTA") {
                QByteArray reply("STAT");
                putWord(reply, 0); // mode, size, time: nothing there yet
                putWord(reply, 0);
                putWord(reply, 0);
                write(connection, localId, reply);
            } else if (id == "SEND") {
                stream.pushPath = QString::fromUtf8(body.left(body.lastIndexOf(',')));
                stream.pushed.clear();
            } else if (id == "DATA") {
                stream.pushed += body;
            } else if (id == "DONE") {
                finishPush(connection, localId);
            } else if (id == "QUIT") {
                finish(connection, localId);
                return;
            } else {
                syncFail(connection, localId, "unknown sync request");
            }
        }
    }

    void finishPush(Connection& connection, quint32 localId)
    {
        Stream& stream = connection.streams[localId];
        if (fault_ == MirrorFault::refusePush) {
            syncFail(connection, localId, "couldn't create file: Read-only file system");
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            pushes_.append({stream.pushPath.value_or(QString()), stream.pushed.size(),
                            QCryptographicHash::hash(stream.pushed, QCryptographicHash::Sha256)});
        }
        stream.pushPath.reset();
        stream.pushed.clear();
        QByteArray reply("OKAY");
        putWord(reply, 0);
        write(connection, localId, reply);
    }

    void syncFail(Connection& connection, quint32 localId, const QByteArray& reason)
    {
        QByteArray reply("FAIL");
        putWord(reply, quint32(reason.size()));
        write(connection, localId, reply + reason);
    }

    // `CLASSPATH=... app_process / com.genymobile.scrcpy.Server VERSION
    // key=value...`: the server runs while its shell stream stays open.
    void startMirror(Connection& connection, quint32 hostId, const QString& command)
    {
        {
            const std::lock_guard lock(mutex_);
            commands_.append(command);
        }
        const quint32 localId = nextId_++;
        Stream stream;
        stream.hostId = hostId;
        stream.kind = Kind::mirrorShell;
        stream.keepOpen = true;
        connection.out += message(OKAY, localId, hostId);
        connection.streams[localId] = std::move(stream);

        // The server's own words on stderr, then its exit status 1.
        const auto serverFails = [&](const QByteArray& says) {
            writeShell(connection, localId, stderrPacket, says);
            writeShell(connection, localId, exitPacket, QByteArray(1, char(1)));
            finish(connection, localId);
        };
        const bool pushed = std::any_of(pushes_.cbegin(), pushes_.cend(),
                                        [](const PushedFile& f) { return f.path == serverFile; });
        if (fault_ == MirrorFault::refuseServer || !pushed || video_.packets.isEmpty()) {
            // As the server says when it is not the client's version.
            serverFails("[server] ERROR: The server version (3.3.3) does not match the client "
                        "(3.3.4)\n");
            return;
        }
        if (mirror_)
            endMirror(*connectionOf(mirror_->fd), 0);
        MirrorServer server;
        server.fd = connection.fd;
        server.shell = localId;
        for (const QString& word : command.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString key = word.section(QLatin1Char('='), 0, 0);
            const QString value = word.section(QLatin1Char('='), 1);
            if (key == QLatin1String("scid"))
                server.socketName = "scrcpy_" + value.toLatin1();
            else if (key == QLatin1String("video"))
                server.video = value != QLatin1String("false");
            else if (key == QLatin1String("audio"))
                server.audio = value != QLatin1String("false");
            else if (key == QLatin1String("control"))
                server.control = value != QLatin1String("false");
            else if (key == QLatin1String("send_dummy_byte"))
                server.dummyByte = value != QLatin1String("false");
            else if (key == QLatin1String("tunnel_forward"))
                server.forward = value == QLatin1String("true");
        }
        // Through reverse the server connects to the client: no byte to wait for.
        server.dummyByte = server.dummyByte && server.forward;
        const auto reverse = std::find_if(
            connection.reverses.cbegin(), connection.reverses.cend(),
            [&](const auto& r) { return r.first == "localabstract:" + server.socketName; });
        if (!server.forward && reverse == connection.reverses.cend()) {
            // What the server's connect to its own socket name meets with no listener.
            serverFails("[server] ERROR: Connection refused\njava.io.IOException: Connection "
                        "refused\n");
            return;
        }
        mirror_ = std::move(server);
        mirrorRunning_ = true;
        QString model;
        {
            const std::lock_guard lock(mutex_);
            model = properties_.value(QStringLiteral("ro.product.model"));
        }
        writeShell(connection, localId, stdoutPacket,
                   QStringLiteral("[server] INFO: Device: [Google] google %1 (Android 10)\n")
                       .arg(model)
                       .toUtf8());
        if (mirror_->forward)
            return; // the client's connections come in through the forward
        // Each connect to the listener makes the phone open a stream to the
        // host's end of the reverse, one after the other, in the server's order.
        const QByteArray target = reverse->second + '\0';
        while (mirror_->sockets.size() < mirror_->expected()) {
            const quint32 socket = addMirrorSocket(connection, 0);
            connection.streams[socket].opening = true;
            connection.out += message(OPEN, socket, 0, target);
        }
    }

    // A socket the client opened through `adb forward` to the server's name.
    void acceptMirrorSocket(Connection& connection, quint32 hostId, const QByteArray& name)
    {
        if (!mirror_ || mirror_->fd != connection.fd || !mirror_->forward ||
            mirror_->socketName != name || mirror_->sockets.size() >= mirror_->expected()) {
            connection.out += message(CLSE, 0, hostId); // nothing listens there
            return;
        }
        const quint32 socket = addMirrorSocket(connection, hostId);
        connection.out += message(OKAY, socket, hostId);
        if (mirror_->sockets.size() == 1 && mirror_->dummyByte)
            write(connection, socket, QByteArray(1, '\0'));
        mirrorSocketOpened(connection);
    }

    // The running server's next socket (video, audio, control: those it
    // has), connected to the host's stream `hostId` (0: not yet).
    quint32 addMirrorSocket(Connection& connection, quint32 hostId)
    {
        MirrorServer& server = *mirror_;
        std::vector<Kind> order;
        if (server.video)
            order.push_back(Kind::video);
        if (server.audio)
            order.push_back(Kind::audio);
        if (server.control)
            order.push_back(Kind::control);
        const quint32 localId = nextId_++;
        Stream stream;
        stream.hostId = hostId;
        stream.keepOpen = true;
        stream.kind = order[server.sockets.size()];
        if (stream.kind == Kind::video)
            server.videoSocket = localId;
        if (stream.kind == Kind::control)
            server.controlSocket = localId;
        connection.streams[localId] = std::move(stream);
        server.sockets.push_back(localId);
        return localId;
    }

    // Once all its sockets are connected, the server tells the client the
    // device's name and each stream's codec, then streams the video.
    void mirrorSocketOpened(Connection& connection)
    {
        if (!mirror_ || mirror_->fd != connection.fd || mirror_->streaming ||
            mirror_->sockets.size() < mirror_->expected())
            return;
        MirrorServer& server = *mirror_;
        for (const quint32 socket : server.sockets) {
            const auto found = connection.streams.find(socket);
            if (found == connection.streams.end() || found->second.opening)
                return;
        }
        QString model;
        {
            const std::lock_guard lock(mutex_);
            model = properties_.value(QStringLiteral("ro.product.model"));
        }
        QByteArray meta = model.toUtf8().left(deviceNameLength - 1);
        meta.resize(deviceNameLength, '\0');
        write(connection, server.sockets.front(), meta);
        for (const quint32 socket : server.sockets) {
            const Kind kind = connection.streams[socket].kind;
            if (kind == Kind::video) {
                QByteArray header;
                putBigEndian(header, h264Codec, 4);
                putBigEndian(header, quint64(video_.width), 4);
                putBigEndian(header, quint64(video_.height), 4);
                write(connection, socket, header);
            } else if (kind == Kind::audio) {
                // A phone before Android 11 cannot capture its audio.
                writeShell(connection, server.shell, stderrPacket,
                           "[server] WARN: Audio disabled: it is not supported before Android "
                           "11\n");
                write(connection, socket, QByteArray(4, '\0'));
            }
        }
        server.streaming = server.video;
        server.nextFrame = std::chrono::steady_clock::now();
    }

    // adbd's answer to a `reverse:` request (forward, killforward,
    // killforward-all, list-forward) on this transport: "OKAY", a listing,
    // or "FAIL" and the reason, each length as four hex digits; none for a
    // request it does not know.
    static std::optional<QByteArray> reverse(Connection& connection, const QByteArray& request)
    {
        const auto protocolString = [](const QByteArray& text) {
            return QByteArray::number(text.size(), 16).rightJustified(4, '0') + text;
        };
        const auto fail = [&](const QByteArray& reason) { return "FAIL" + protocolString(reason); };
        auto& reverses = connection.reverses;
        if (request == "list-forward") {
            QByteArray listing;
            for (const auto& [local, remote] : reverses)
                listing += "(reverse) " + local + ' ' + remote + '\n';
            return protocolString(listing);
        }
        if (request == "killforward-all") {
            reverses.clear();
            return "OKAY";
        }
        if (request.startsWith("killforward:")) {
            const QByteArray local = request.mid(12);
            const auto found = std::find_if(reverses.begin(), reverses.end(),
                                            [&](const auto& r) { return r.first == local; });
            if (local.isEmpty() || local.contains(';'))
                return fail("bad killforward: " + local);
            if (found == reverses.end())
                return fail("listener '" + local + "' not found");
            reverses.erase(found);
            return "OKAY";
        }
        if (!request.startsWith("forward:"))
            return std::nullopt;
        QByteArray tunnel = request.mid(8);
        const bool noRebind = tunnel.startsWith("norebind:");
        if (noRebind)
            tunnel = tunnel.mid(9);
        const QList<QByteArray> pieces = tunnel.split(';');
        if (pieces.size() != 2 || pieces[0].isEmpty() || pieces[1].isEmpty() ||
            pieces[1].startsWith('*'))
            return fail("bad forward: " + tunnel);
        const auto found = std::find_if(reverses.begin(), reverses.end(),
                                        [&](const auto& r) { return r.first == pieces[0]; });
        if (found == reverses.end())
            reverses.emplace_back(pieces[0], pieces[1]);
        else if (noRebind)
            return fail("cannot rebind existing socket");
        else
            found->second = pieces[1];
        return "OKAY";
    }

    // Opens a stream for the host's `hostId` that carries `bytes` and closes.
    void reply(Connection& connection, quint32 hostId, const QByteArray& bytes)
    {
        const quint32 localId = nextId_++;
        Stream stream;
        stream.hostId = hostId;
        stream.pending.push_back(bytes);
        connection.out += message(OKAY, localId, hostId);
        connection.streams[localId] = std::move(stream);
        sendNext(connection, localId);
    }

    // How long poll may wait before the next frame is due; -1: no frame.
    int frameTimeout() const
    {
        if (!mirror_ || !mirror_->streaming || frozen_)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            mirror_->nextFrame - std::chrono::steady_clock::now());
        return int(std::max<qint64>(0, left.count()));
    }

    void sendDueFrame()
    {
        if (!mirror_ || !mirror_->streaming || frozen_ ||
            std::chrono::steady_clock::now() < mirror_->nextFrame)
            return;
        MirrorServer& server = *mirror_;
        server.nextFrame += std::chrono::milliseconds(1000 / video_.framesPerSecond);
        Connection* connection = connectionOf(server.fd);
        const auto stream = connection ? connection->streams.find(server.videoSocket)
                                       : decltype(connection->streams.end()){};
        if (!connection || stream == connection->streams.end() ||
            stream->second.pending.size() > videoBacklog)
            return; // a client that does not read gets fewer frames
        // The clip loops from its first frame, a key frame.
        if (server.nextPacket >= video_.packets.size())
            server.nextPacket = 1;
        const TestPatternVideo::Packet& packet = video_.packets[server.nextPacket++];
        quint64 pts = 0;
        if (packet.config) {
            pts = configFlag;
        } else {
            pts = quint64(server.frames * 1000000 / video_.framesPerSecond);
            if (packet.key)
                pts |= keyFrameFlag;
            ++server.frames;
            ++framesSent_;
        }
        QByteArray header;
        putBigEndian(header, pts, 8);
        putBigEndian(header, quint64(packet.data.size()), 4);
        write(*connection, server.videoSocket, header + packet.data);
    }

    // The server stops: its sockets close and its shell exits with `code`.
    void endMirror(Connection& connection, int code)
    {
        if (!mirror_)
            return;
        const MirrorServer server = *std::exchange(mirror_, std::nullopt);
        mirrorRunning_ = false;
        for (const quint32 socket : server.sockets)
            finish(connection, socket);
        writeShell(connection, server.shell, exitPacket, QByteArray(1, char(code)));
        finish(connection, server.shell);
    }

    void cutMirror(MirrorFault fault)
    {
        if (!mirror_)
            return;
        Connection* connection = connectionOf(mirror_->fd);
        if (!connection)
            return;
        if (fault == MirrorFault::dieMidStream && mirror_->videoSocket &&
            video_.packets.size() > 1) {
            // A frame's header and half its bytes, then the process is gone.
            const QByteArray& data = video_.packets[1].data;
            QByteArray partial;
            putBigEndian(partial, quint64(mirror_->frames * 1000000 / video_.framesPerSecond), 8);
            putBigEndian(partial, quint64(data.size()), 4);
            write(*connection, mirror_->videoSocket, partial + data.left(data.size() / 2));
            endMirror(*connection, 137);
        } else {
            endMirror(*connection, 0);
        }
        fault_ = MirrorFault::none;
    }

    ShellResult run(const QString& command)
    {
        const std::lock_guard lock(mutex_);
        commands_.append(command);
        // A long run (the soak) keeps no growing list.
        if (commands_.size() > keptCommands)
            commands_.removeFirst();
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
    QList<PushedFile> pushes_;
    QList<ControlMessage> controls_;
    std::vector<std::packaged_task<void()>> tasks_;
    std::atomic<int> framesSent_{0};
    std::atomic<bool> mirrorRunning_{false};

    // Owned by the serving thread once it runs.
    int listener_ = -1;
    std::vector<Connection> connections_;
    quint32 nextId_ = 1;
    std::optional<MirrorServer> mirror_;
    TestPatternVideo video_;
    MirrorFault fault_ = MirrorFault::none;
    bool frozen_ = false;
    bool refuseReverse_ = false;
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
void FakePhone::refuseReverse(bool refused) { server_->refuseReverse(refused); }
QStringList FakePhone::reverseTunnels() const { return server_->reverseTunnels(); }
QStringList FakePhone::shellCommands() const { return server_->shellCommands(); }
int FakePhone::connectionCount() const { return server_->connectionCount(); }
void FakePhone::setVideo(TestPatternVideo video)
{
    server_->setVideo(std::move(video));
}
void FakePhone::setMirrorFault(MirrorFault fault)
{
    server_->setFault(fault);
}
QList<FakePhone::PushedFile> FakePhone::pushedFiles() const
{
    return server_->pushedFiles();
}
QList<ControlMessage> FakePhone::controlMessages() const
{
    return server_->controlMessages();
}
int FakePhone::framesSent() const
{
    return server_->framesSent();
}
bool FakePhone::mirrorServerRunning() const
{
    return server_->mirrorServerRunning();
}

} // namespace lumatra::testing
