/*
 * Finds the machine's own address on a dial-up link by walking the interface list of getifaddrs
 * and keeping one IPv4 address for each point-to-point interface that is up. The system class only
 * fetches and frees the list, while the filter works on any list handed to it. The last function
 * turns the result into text, and only when exactly one connection exists, since two would leave
 * the choice open.
 */
#include "address/DialupAddress.h"

#include <algorithm>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string_view>

namespace sonorite {

std::string FormatIpv4(const Ipv4Address& address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

SystemRemoteAccess::SystemRemoteAccess() {
    ifaddrs* list = nullptr;
    loaded_ = ::getifaddrs(&list) == 0;
    if (loaded_) {
        ::freeifaddrs(list);
    }
}

std::optional<std::vector<Ipv4Address>> SystemRemoteAccess::ActiveConnections() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::vector<Ipv4Address> addresses = PointToPointAddresses(list);
    ::freeifaddrs(list);
    return addresses;
}

std::vector<Ipv4Address> PointToPointAddresses(const ifaddrs* list) {
    std::vector<Ipv4Address> addresses;
    // These views point into the list's own strings, so the list must stay allocated until this
    // function returns.
    std::vector<std::string_view> connections; // interface names already taken
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            !(flags & IFF_POINTOPOINT) || !(flags & IFF_UP)) {
            continue;
        }
        // One connection is one interface, whatever number of addresses it carries.
        const std::string_view name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        if (std::find(connections.begin(), connections.end(), name) != connections.end()) {
            continue;
        }
        connections.push_back(name);
        sockaddr_in local{};
        std::memcpy(&local, entry->ifa_addr, sizeof local);
        Ipv4Address address{};
        // s_addr is in network byte order, so a plain byte copy puts the first octet in address[0]
        // on any host.
        std::memcpy(address.data(), &local.sin_addr.s_addr, address.size());
        addresses.push_back(address);
    }
    return addresses;
}

std::u16string GetDialupAddress(RemoteAccess& remoteAccess) {
    if (!remoteAccess.Loaded()) {
        return {};
    }
    const std::optional<std::vector<Ipv4Address>> connections = remoteAccess.ActiveConnections();
    if (!connections || connections->size() != 1) {
        return {};
    }
    const std::string text = FormatIpv4(connections->front());
    return std::u16string(text.begin(), text.end());
}

} // namespace sonorite
