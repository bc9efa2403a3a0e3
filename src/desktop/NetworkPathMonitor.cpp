#include "NetworkPathMonitor.h"

#include "DesktopLog.h"

#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumatra {

namespace {

// The message at offset in a datagram, or null past its last whole one: what
// NLMSG_OK tells, without comparing the header's unsigned length with an int.
const nlmsghdr* wholeMessageAt(const char* datagram, std::size_t size, std::size_t offset)
{
    if (offset > size || size - offset < sizeof(nlmsghdr))
        return nullptr;
    const auto* message = reinterpret_cast<const nlmsghdr*>(datagram + offset);
    if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > size - offset)
        return nullptr;
    return message;
}

} // namespace

int NetworkPathMonitor::openRouteSocket()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

NetworkPathMonitor::NetworkPathMonitor(std::function<int()> openSocket)
    : openSocket_(std::move(openSocket))
{
    settle_.setSingleShot(true);
    settle_.setInterval(settleTime);
    connect(&settle_, &QTimer::timeout, this, &NetworkPathMonitor::report);
}

NetworkPathMonitor::~NetworkPathMonitor()
{
    stop();
}

bool NetworkPathMonitor::start(std::function<void(bool)> changed)
{
    if (fd_ >= 0)
        return true;
    fd_ = openSocket_();
    if (fd_ < 0) {
        qCWarning(lcDesktop, "Network changes are not observed: %s", std::strerror(errno));
        return false;
    }
    changed_ = std::move(changed);
    reported_.reset();
    links_.clear();
    addresses_.clear();
    watch_ = watchFd(fd_, QSocketNotifier::Read, [this] { readMessages(); });
    send(dumps_.start());
    return true;
}

void NetworkPathMonitor::stop()
{
    if (fd_ < 0)
        return;
    settle_.stop();
    watch_.reset();
    ::close(fd_);
    fd_ = -1;
    changed_ = {};
}

void NetworkPathMonitor::send(std::optional<NetlinkDumps::Request> dump)
{
    if (!dump)
        return;
    const int type = dump->kind == NetlinkDumps::Kind::links ? RTM_GETLINK : RTM_GETADDR;
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = static_cast<__u16>(type);
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = dump->sequence;
    request.body.rtgen_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ::sendto(fd_, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
             sizeof kernel);
}

void NetworkPathMonitor::readMessages()
{
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t size = ::recv(fd_, buffer, sizeof buffer, 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0 && errno == ENOBUFS) {
            // Events were lost: read the whole state again.
            links_.clear();
            addresses_.clear();
            send(dumps_.overrun());
            continue;
        }
        if (size <= 0)
            break;
        for (std::size_t offset = 0;
             const nlmsghdr* message = wholeMessageAt(buffer, std::size_t(size), offset);
             offset += NLMSG_ALIGN(message->nlmsg_len))
            handle(*message);
    }
    judge();
}

void NetworkPathMonitor::handle(const nlmsghdr& message)
{
    switch (message.nlmsg_type) {
    case NLMSG_DONE:
        send(dumps_.ended(message.nlmsg_seq, 0));
        return;
    case NLMSG_ERROR: {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(&message));
        const bool whole = message.nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr));
        send(dumps_.ended(message.nlmsg_seq, whole ? error->error : -EIO));
        return;
    }
    case RTM_NEWLINK:
    case RTM_DELLINK: {
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
        if (message.nlmsg_type == RTM_DELLINK) {
            links_.erase(info->ifi_index);
            std::erase_if(addresses_,
                          [&](const auto& entry) { return entry.second.link == info->ifi_index; });
            return;
        }
        links_[info->ifi_index] = {info->ifi_index, (info->ifi_flags & IFF_LOOPBACK) != 0,
                                   (info->ifi_flags & IFF_UP) != 0,
                                   (info->ifi_flags & IFF_RUNNING) != 0};
        return;
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
        QByteArray local;
        QByteArray peer;
        std::uint32_t flags = info->ifa_flags;
        int length = static_cast<int>(IFA_PAYLOAD(&message));
        for (const rtattr* attribute = IFA_RTA(info); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            const QByteArray value(static_cast<const char*>(RTA_DATA(attribute)),
                                   static_cast<qsizetype>(RTA_PAYLOAD(attribute)));
            if (attribute->rta_type == IFA_LOCAL)
                local = value;
            else if (attribute->rta_type == IFA_ADDRESS)
                peer = value;
            else if (attribute->rta_type == IFA_FLAGS && value.size() == 4)
                std::memcpy(&flags, value.constData(), 4);
        }
        // IPv4 gives the interface's own address as IFA_LOCAL; IPv6 only IFA_ADDRESS.
        const QByteArray bytes = local.isEmpty() ? peer : local;
        const auto key = std::tuple{static_cast<int>(info->ifa_index), int(info->ifa_family), bytes};
        if (message.nlmsg_type == RTM_DELADDR) {
            addresses_.erase(key);
            return;
        }
        addresses_[key] = {static_cast<int>(info->ifa_index), int(info->ifa_family), bytes,
                           (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) != 0};
        return;
    }
    default:
        return;
    }
}

void NetworkPathMonitor::judge()
{
    if (!dumps_.complete())
        return;
    if (!reported_) {
        report(); // the state as it was found: at once
        return;
    }
    // A change, or a change undone: either way the answer waits for calm.
    settle_.start();
}

void NetworkPathMonitor::report()
{
    QList<LinkRecord> links;
    for (const auto& [index, link] : links_)
        links << link;
    QList<AddressRecord> addresses;
    for (const auto& [key, address] : addresses_)
        addresses << address;
    const bool usable = networkUsable(links, addresses);
    if (reported_ == usable)
        return;
    reported_ = usable;
    // Copied first: the report may stop this monitor.
    if (const auto changed = changed_)
        changed(usable);
}

} // namespace lumatra
