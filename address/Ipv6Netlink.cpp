// The kernel's IPv6 addresses and default routes, asked for over a netlink socket: the only
// place that tells a temporary or deprecated address from a stable one.

#include "address/GlobalIpv6Address.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace sonorite {
namespace {

// The interfaces of a multipath route's next hops (RTA_MULTIPATH: rtnexthop entries, each
// followed by attributes of its own).
std::vector<int> NextHopInterfaces(const void* data, std::size_t size) {
    std::vector<int> interfaces;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t offset = 0;
    // The aligned step below can carry offset past size, so offset < size is tested first;
    // otherwise the unsigned subtraction would wrap to a huge number.
    while (offset < size && size - offset >= sizeof(rtnexthop)) {
        rtnexthop hop{};
        std::memcpy(&hop, bytes + offset, sizeof hop);
        // A length below the header's own size could stop the loop from advancing (zero would
        // repeat forever), and one beyond the remaining bytes would point outside the data.
        // Entries read before the bad one are kept.
        if (hop.rtnh_len < sizeof hop || hop.rtnh_len > size - offset) {
            break;
        }
        if (hop.rtnh_ifindex > 0) {
            interfaces.push_back(hop.rtnh_ifindex);
        }
        // rtnh_len covers the entry's own attributes too, so this step skips them and lands on the
        // next rtnexthop.
        offset += RTNH_ALIGN(hop.rtnh_len);
    }
    return interfaces;
}

// Sends one dump request and hands each answer message to `take`; false on any failure.
bool Dump(std::uint16_t type, std::uint8_t family,
          const std::function<void(const nlmsghdr&)>& take) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return false;
    }
    // The header must come first with the body straight after it. The 16-byte header and one-byte
    // body are padded to 20 bytes, which is the length sent.
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    // NLM_F_DUMP asks for the whole table. The answer may span several datagrams, each holding
    // several messages, hence the two nested loops below.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.rtgen_family = family;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        ::close(fd);
        return false;
    }
    // Messages are read in place through a cast, so the buffer needs the alignment of nlmsghdr;
    // NLMSG_ALIGN keeps later messages aligned as well.
    alignas(nlmsghdr) char buffer[32768];
    bool ok = false;
    for (bool done = false; !done;) {
        pollfd waiting{fd, POLLIN, 0};
        // The limit of 2000 milliseconds applies to each wait, not to the dump as a whole. A
        // timeout (0) and an error (-1) both leave ok false.
        if (::poll(&waiting, 1, 2000) <= 0) {
            break; // the kernel answers at once; silence is a failure
        }
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received <= 0) {
            break;
        }
        const auto length = static_cast<std::size_t>(received);
        std::size_t offset = 0;
        // Written as a sum because offset can pass length: a final message of 70 bytes moves it on
        // by 72. Computing length - offset here would then wrap around.
        while (offset + sizeof(nlmsghdr) <= length) {
            const auto* message = reinterpret_cast<const nlmsghdr*>(buffer + offset);
            if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > length - offset) {
                break; // a message that does not fit is no message
            }
            // This end mark is the only way to success. A dump that stops earlier returns false
            // even though `take` has already seen some messages, so callers must discard what they
            // gathered.
            if (message->nlmsg_type == NLMSG_DONE) {
                done = true;
                ok = true;
                break;
            }
            if (message->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            // The message lies in the receive buffer, which the next recv overwrites, so `take`
            // must copy whatever it wants to keep.
            take(*message);
            offset += NLMSG_ALIGN(message->nlmsg_len);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

std::vector<Ipv6InterfaceAddress> SystemIpv6Interfaces::Addresses() {
    std::vector<Ipv6InterfaceAddress> found;
    const bool ok = Dump(RTM_GETADDR, AF_INET6, [&found](const nlmsghdr& message) {
        // The length is checked before the cast below, so the fixed ifaddrmsg part is known to lie
        // within the message.
        if (message.nlmsg_type != RTM_NEWADDR ||
            message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) {
            return;
        }
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
        if (info->ifa_family != AF_INET6) {
            return;
        }
        Ipv6InterfaceAddress entry;
        entry.interfaceIndex = static_cast<int>(info->ifa_index);
        // The header has room for only eight flag bits. This is the starting value, replaced by
        // the 32-bit IFA_FLAGS attribute when the kernel sends one.
        entry.flags = info->ifa_flags;
        bool hasAddress = false;
        // RTA_NEXT lowers this count as it steps, and RTA_OK tests against it, so it has to be a
        // signed variable that belongs to this one message.
        int length = static_cast<int>(IFA_PAYLOAD(&message));
        for (const rtattr* attribute = IFA_RTA(info); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == IFA_ADDRESS && RTA_PAYLOAD(attribute) == 16) {
                std::memcpy(entry.address.data(), RTA_DATA(attribute), 16);
                hasAddress = true;
            } else if (attribute->rta_type == IFA_FLAGS &&
                       RTA_PAYLOAD(attribute) == sizeof(std::uint32_t)) {
                std::memcpy(&entry.flags, RTA_DATA(attribute), sizeof entry.flags);
            }
        }
        if (hasAddress) {
            found.push_back(entry);
        }
    });
    // A partial list is dropped, as it could lead to a different choice than the full table.
    // Callers see an empty list both for a failure and for a machine without addresses.
    return ok ? found : std::vector<Ipv6InterfaceAddress>();
}

std::vector<Ipv6DefaultRoute> SystemIpv6Interfaces::DefaultRoutes() {
    std::vector<Ipv6DefaultRoute> found;
    const bool ok = Dump(RTM_GETROUTE, AF_INET6, [&found](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWROUTE || message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
            return;
        }
        const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(&message));
        // A destination prefix of length 0 is the default route. RTN_UNICAST leaves out default
        // entries that refuse or drop traffic instead of forwarding it.
        if (info->rtm_family != AF_INET6 || info->rtm_dst_len != 0 ||
            info->rtm_type != RTN_UNICAST) {
            return;
        }
        // The header field is eight bits wide, so a table number above 255 arrives only in
        // RTA_TABLE. The table is therefore judged after all attributes have been read.
        std::uint32_t table = info->rtm_table;
        Ipv6DefaultRoute route;
        // A route over several next hops names their interfaces there instead of in RTA_OIF.
        std::vector<int> nextHopInterfaces;
        int length = static_cast<int>(RTM_PAYLOAD(&message));
        for (const rtattr* attribute = RTM_RTA(info); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == RTA_MULTIPATH) {
                nextHopInterfaces = NextHopInterfaces(RTA_DATA(attribute), RTA_PAYLOAD(attribute));
                continue;
            }
            // The attributes used below are all 32-bit values. This skips others such as a 16-byte
            // gateway, and makes the fixed-size copy stay within the payload.
            if (RTA_PAYLOAD(attribute) != sizeof(std::uint32_t)) {
                continue;
            }
            std::uint32_t value = 0;
            std::memcpy(&value, RTA_DATA(attribute), sizeof value);
            if (attribute->rta_type == RTA_OIF) {
                route.interfaceIndex = static_cast<int>(value);
            } else if (attribute->rta_type == RTA_PRIORITY) {
                route.metric = value;
            } else if (attribute->rta_type == RTA_TABLE) {
                table = value;
            }
        }
        if (table != RT_TABLE_MAIN) {
            return;
        }
        if (route.interfaceIndex > 0) {
            found.push_back(route);
        }
        // Added after the attribute loop because the metric may come later than the next hops. A
        // route of metric 1024 over interfaces 2 and 3 becomes two entries, {2, 1024} and {3,
        // 1024}. Without RTA_PRIORITY the metric stays 0.
        for (const int interfaceIndex : nextHopInterfaces) {
            found.push_back({interfaceIndex, route.metric});
        }
    });
    return ok ? found : std::vector<Ipv6DefaultRoute>();
}

} // namespace sonorite
