/*
 * Picks one lasting public IPv6 address out of the address and route tables that an Ipv6Interfaces
 * supplies. Routes decide first, by metric, and the order of the address list decides within an
 * interface. The choice itself makes no system calls, so it can run on made-up tables.
 */
#include "address/GlobalIpv6Address.h"

#include <algorithm>
#include <arpa/inet.h>
#include <linux/if_addr.h>

namespace sonorite {

bool IsStableGlobalIpv6(const Ipv6InterfaceAddress& address) {
    // 2000::/3 leaves out link-local fe80::/10, unique-local fc00::/7, multicast, loopback and
    // the IPv4-mapped and unspecified forms.
    if ((address.address[0] & 0xE0) != 0x20) {
        // The mask keeps the top three bits, so first bytes 0x20 to 0x3F pass: 0x2A gives 0x20,
        // while 0xFE gives 0xE0 and is refused.
        return false;
    }
    constexpr std::uint32_t kUnusable =
        IFA_F_TEMPORARY | IFA_F_DEPRECATED | IFA_F_TENTATIVE | IFA_F_DADFAILED;
    return (address.flags & kUnusable) == 0;
}

std::optional<Ipv6Address> ChooseGlobalIpv6(const std::vector<Ipv6InterfaceAddress>& addresses,
                                            const std::vector<Ipv6DefaultRoute>& routes) {
    if (routes.empty()) {
        return std::nullopt;
    }
    std::vector<Ipv6DefaultRoute> byMetric = routes;
    // With metrics 1024, 100 and 100 the two routes of 100 come first, in their incoming order,
    // because the sort is stable.
    std::stable_sort(
        byMetric.begin(), byMetric.end(),
        [](const Ipv6DefaultRoute& a, const Ipv6DefaultRoute& b) { return a.metric < b.metric; });
    // A default route over an interface without a usable address (a tunnel, say) gives way to
    // the next one.
    for (const Ipv6DefaultRoute& route : byMetric) {
        for (const Ipv6InterfaceAddress& address : addresses) {
            if (address.interfaceIndex == route.interfaceIndex && IsStableGlobalIpv6(address)) {
                return address.address;
            }
        }
    }
    return std::nullopt;
}

std::string FormatIpv6(const Ipv6Address& address) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, address.data(), text, sizeof text);
    return text;
}

std::optional<Ipv6Address> ParseIpv6(const std::string& text) {
    Ipv6Address address{};
    // inet_pton returns 1 only for a complete, valid address; malformed text gives 0.
    if (::inet_pton(AF_INET6, text.c_str(), address.data()) != 1) {
        return std::nullopt;
    }
    return address;
}

std::string GetGlobalIpv6Address(Ipv6Interfaces& interfaces) {
    const std::optional<Ipv6Address> chosen =
        ChooseGlobalIpv6(interfaces.Addresses(), interfaces.DefaultRoutes());
    return chosen ? FormatIpv6(*chosen) : std::string();
}

} // namespace sonorite
