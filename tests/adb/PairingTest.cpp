// Pairing failures through ADBTools with the build's real adb (34 on Debian
// 12): what its answer means depends on whether the pairing port is reached.

#include "support/adb/RealAdbTest.h"
#include "support/base/EventLoopWait.h"
#include "tools/adb/ADBTools.h"
#include "tools/adb/MirrorError.h"
#include "tools/process/LoopbackPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::failureOf;
using testing::outcomeOf;

// A listening loopback socket; closes everything it opened.
class Listener {
public:
    // `backlog` 0 with its queue filled drops further SYNs: a silent port.
    explicit Listener(int backlog)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, backlog) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
    }
    ~Listener()
    {
        stop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        for (int fd : fillers_)
            ::close(fd);
        ::close(fd_);
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

    // Fills the accept queue, so the kernel answers no further connection.
    void fillQueue()
    {
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port_);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
        }
    }

    // Accepts every connection and closes it at once: a port that speaks no TLS.
    void acceptAndClose()
    {
        acceptor_ = std::thread([this] {
            while (!stop_) {
                pollfd watch{fd_, POLLIN, 0};
                if (::poll(&watch, 1, 50) == 1) {
                    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0)
                        ::close(client);
                }
            }
        });
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
    std::thread acceptor_;
    std::atomic<bool> stop_ = false;
};

class Pairing : public testing::RealAdbTest {
protected:
    void SetUp() override
    {
        RealAdbTest::SetUp();
        const auto report = outcomeOf(tools.checkTools());
        if (!report.succeeded() || !report.get().canPair())
            GTEST_SKIP() << "the build's adb cannot pair";
    }

    std::optional<MirrorError> pairAt(const QString& address)
    {
        return failureOf<MirrorError>(
            outcomeOf(tools.pair(address, QStringLiteral("482915")), 40s));
    }
};

TEST_F(Pairing, AClosedPortIsUnreachable)
{
    const auto port = freeLoopbackPort();
    ASSERT_TRUE(port);
    EXPECT_EQ(pairAt(QStringLiteral("127.0.0.1:%1").arg(*port)),
              MirrorError(MirrorError::pairingUnreachable));
}

// What a phone that refuses the code looks like to adb: the port answers,
// the handshake fails.
TEST_F(Pairing, APortThatAnswersWithoutTLSRefusesTheCode)
{
    Listener refusing(8);
    refusing.acceptAndClose();
    EXPECT_EQ(pairAt(refusing.address()), MirrorError(MirrorError::pairingFailed));
}

TEST_F(Pairing, ASilentPortIsUnreachable)
{
    Listener silent(0);
    silent.fillQueue();
    EXPECT_EQ(pairAt(silent.address()), MirrorError(MirrorError::pairingUnreachable));
}

} // namespace
} // namespace lumatra
