#pragma once

// The own address of the IPv6 method: the stable global address of the interface that holds
// the IPv6 default route. Temporary (privacy) addresses change every day or so and peers could
// not keep them; deprecated ones are on their way out; link-local and unique-local ones do not
// reach the internet.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonorite {

using Ipv6Address = std::array<std::uint8_t, 16>;

struct Ipv6InterfaceAddress {
    int interfaceIndex = 0;
    Ipv6Address address{};
    std::uint32_t flags = 0; // IFA_F_* of the address
};

struct Ipv6DefaultRoute {
    int interfaceIndex = 0;
    std::uint32_t metric = 0;
};

class Ipv6Interfaces {
public:
    virtual ~Ipv6Interfaces() = default;
    // Every IPv6 address of every interface, in the kernel's order.
    virtual std::vector<Ipv6InterfaceAddress> Addresses() = 0;
    // The IPv6 default routes of the main table.
    virtual std::vector<Ipv6DefaultRoute> DefaultRoutes() = 0;
};

// Reads both from the kernel over netlink. Safe to use from any thread.
class SystemIpv6Interfaces : public Ipv6Interfaces {
public:
    std::vector<Ipv6InterfaceAddress> Addresses() override;
    std::vector<Ipv6DefaultRoute> DefaultRoutes() override;
};

// A global unicast address (2000::/3) that is neither temporary, deprecated, tentative nor
// failed its duplicate check, on the interface of the default route with the lowest metric;
// among several, the first in the kernel's order, which lists the newest first (a new prefix
// comes before the old one still assigned). nullopt without such an address.
std::optional<Ipv6Address> ChooseGlobalIpv6(const std::vector<Ipv6InterfaceAddress>& addresses,
                                            const std::vector<Ipv6DefaultRoute>& routes);

// Whether the address could serve as this machine's address to the internet at all (global
// unicast, stable), on whatever interface.
bool IsStableGlobalIpv6(const Ipv6InterfaceAddress& address);

// The shortest text form ("2001:db8::1").
std::string FormatIpv6(const Ipv6Address& address);
std::optional<Ipv6Address> ParseIpv6(const std::string& text);

// The choice over the kernel's tables, as the text form; empty without one.
std::string GetGlobalIpv6Address(Ipv6Interfaces& interfaces);

} // namespace sonorite
