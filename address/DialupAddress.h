#pragma once

// The own address of the active dial-up connection. On this system a dial-up connection is a
// point-to-point interface that is up and has an IPv4 address.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ifaddrs;

namespace sonorite {

using Ipv4Address = std::array<uint8_t, 4>;

// Dotted-decimal form without leading zeros.
std::string FormatIpv4(const Ipv4Address& address);

// The remote-access binding the window keeps from creation to close.
class RemoteAccess {
public:
    virtual ~RemoteAccess() = default;
    // False when the system offers no way to list connections; the dial-up method then finds
    // nothing.
    virtual bool Loaded() const = 0;
    // The local addresses of the active connections, one per connection address; nullopt when
    // listing fails.
    virtual std::optional<std::vector<Ipv4Address>> ActiveConnections() = 0;
};

// Lists point-to-point interfaces with getifaddrs. Loaded when listing works at creation.
class SystemRemoteAccess : public RemoteAccess {
public:
    SystemRemoteAccess();
    bool Loaded() const override { return loaded_; }
    std::optional<std::vector<Ipv4Address>> ActiveConnections() override;

private:
    bool loaded_;
};

// The local IPv4 address of each up point-to-point interface of an interface list (its first
// one, when it has several), in list order.
std::vector<Ipv4Address> PointToPointAddresses(const ifaddrs* list);

// The local address of the one active connection; empty when the layer is not loaded, listing
// fails, or there is no active connection or more than one.
std::u16string GetDialupAddress(RemoteAccess& remoteAccess);

} // namespace sonorite
