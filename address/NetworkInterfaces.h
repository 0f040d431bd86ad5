#pragma once

// This machine's IPv4 interfaces and the interface that holds the default route: where the LAN
// address comes from when the host name only resolves to a loopback address.

#include "address/DialupAddress.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ifaddrs;

namespace sonorite {

struct InterfaceAddress {
    std::string name;
    unsigned flags = 0; // IFF_* of the interface
    Ipv4Address address{};
};

class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    // Every IPv4 address of every interface, in the system's order.
    virtual std::vector<InterfaceAddress> Ipv4Addresses() = 0;
    // The name of the interface holding the default route; nullopt without one.
    virtual std::optional<std::string> DefaultRouteInterface() = 0;
};

// getifaddrs and /proc/net/route. Safe to use from any thread.
class SystemNetworkInterfaces : public NetworkInterfaces {
public:
    std::vector<InterfaceAddress> Ipv4Addresses() override;
    std::optional<std::string> DefaultRouteInterface() override;
};

// The IPv4 entries of an interface list as getifaddrs returns it.
std::vector<InterfaceAddress> Ipv4AddressesOf(const ifaddrs* list);

// The interface of the usable default route with the lowest metric in the text of
// /proc/net/route; nullopt when there is none or the text is not that table.
std::optional<std::string> DefaultRouteInterfaceIn(std::string_view routeTable);

bool IsLoopback(const Ipv4Address& address);

// The address of the default route's interface (up, not loopback); without one, the first up,
// non-loopback, broadcast-capable interface's address; nullopt when neither exists.
std::optional<Ipv4Address> OutwardInterfaceAddress(const std::vector<InterfaceAddress>& addresses,
                                                   const std::optional<std::string>& defaultRoute);

} // namespace sonorite
