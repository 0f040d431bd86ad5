/*
 * Reads the IPv4 interfaces and the routing table, and picks from them the address that faces the
 * network. The system class only obtains the raw data; separate functions interpret an interface
 * list, a route table's text and the combined result. An interface name links the two sources: the
 * one found in the route table is looked up among the interface addresses. Failures become empty
 * results, which lead to the next fallback.
 */
#include "address/NetworkInterfaces.h"

#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <limits>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sstream>

namespace sonorite {

std::vector<InterfaceAddress> Ipv4AddressesOf(const ifaddrs* list) {
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        sockaddr_in local{};
        std::memcpy(&local, entry->ifa_addr, sizeof local);
        // The reference is valid only until the vector grows again, so the entry is filled in
        // completely within this pass.
        InterfaceAddress& address = addresses.emplace_back();
        address.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        address.flags = entry->ifa_flags;
        std::memcpy(address.address.data(), &local.sin_addr.s_addr, address.address.size());
    }
    return addresses;
}

std::vector<InterfaceAddress> SystemNetworkInterfaces::Ipv4Addresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::vector<InterfaceAddress> addresses = Ipv4AddressesOf(list);
    ::freeifaddrs(list);
    return addresses;
}

std::optional<std::string> SystemNetworkInterfaces::DefaultRouteInterface() {
    std::ifstream file("/proc/net/route");
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return DefaultRouteInterfaceIn(text.str());
}

// For rows "eth0 00000000 0101A8C0 0003 0 0 100 00000000" and a like one for wlan0 with metric
// 600, both are default routes with the up bit set in 0003, and eth0 wins with 100.
std::optional<std::string> DefaultRouteInterfaceIn(std::string_view routeTable) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ..., numbers in hex
    // except RefCnt, Use and Metric.
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line); // header
    std::optional<std::string> best;
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        // All eight columns up to the mask must be present; shorter lines are skipped.
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >>
              mask)) {
            continue;
        }
        try {
            // Destination and mask must both be zero: a zero destination with a nonzero mask
            // covers only part of the address space.
            if (std::stoul(destination, nullptr, 16) != 0 || std::stoul(mask, nullptr, 16) != 0 ||
                (std::stoul(flags, nullptr, 16) & RTF_UP) == 0) {
                continue;
            }
            const unsigned long routeMetric = std::stoul(metric);
            // The strict comparison keeps the earlier row when metrics are equal. Testing best as
            // well lets a first route through even if its metric is the largest possible value.
            if (!best || routeMetric < bestMetric) {
                best = name;
                bestMetric = routeMetric;
            }
        } catch (const std::exception&) {
            continue; // not a number: not a route line
        }
    }
    return best;
}

bool IsLoopback(const Ipv4Address& address) {
    return address[0] == 127;
}

std::optional<Ipv4Address> OutwardInterfaceAddress(const std::vector<InterfaceAddress>& addresses,
                                                   const std::optional<std::string>& defaultRoute) {
    const auto usable = [](const InterfaceAddress& entry) {
        return (entry.flags & IFF_UP) != 0 && (entry.flags & IFF_LOOPBACK) == 0 &&
               !IsLoopback(entry.address);
    };
    // Broadcast is not asked for here, so a point-to-point link that holds the default route is
    // accepted.
    if (defaultRoute) {
        for (const InterfaceAddress& entry : addresses) {
            if (entry.name == *defaultRoute && usable(entry)) {
                return entry.address;
            }
        }
    }
    // Also reached when the default route's interface has no usable IPv4 address. Requiring
    // broadcast keeps point-to-point tunnels from being taken for the local network.
    for (const InterfaceAddress& entry : addresses) {
        if (usable(entry) && (entry.flags & IFF_BROADCAST) != 0) {
            return entry.address;
        }
    }
    return std::nullopt;
}

} // namespace sonorite
