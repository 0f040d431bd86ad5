#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>

namespace sonorite {

// An IPv4 or IPv6 address. IPv4 is held in its IPv4-mapped IPv6 form (::ffff:a.b.c.d), so an
// IPv4 peer that a dual-stack socket reports as ::ffff:a.b.c.d is the same address as the one
// an IPv4 socket reports: equal, counted together and shown in dotted form.
class IpAddress {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The IPv4 address 0.0.0.0.
    IpAddress();
    static IpAddress FromV4(std::uint32_t networkOrder);
    static IpAddress FromV6(const Bytes& bytes);
    // The address of an AF_INET or AF_INET6 socket address; nothing for another family.
    static std::optional<IpAddress> FromSocketAddress(const sockaddr* address, socklen_t size);
    // Dotted-quad IPv4 ("192.0.2.1") or IPv6 text ("2001:db8::1", "::ffff:192.0.2.1"), nothing
    // else: no host names, brackets, ports or zone indexes.
    static std::optional<IpAddress> Parse(std::string_view text);

    bool IsV4() const;
    // The IPv4 address in network byte order; 0 for an IPv6 address.
    std::uint32_t V4() const;
    const Bytes& Raw() const { return bytes_; }
    // 127.0.0.0/8 or ::1.
    bool IsLoopback() const;
    // 0.0.0.0 or ::.
    bool IsUnspecified() const;
    // The IPv6 network an address belongs to: its /64 prefix (the rest zero). An IPv4 address
    // is its own network. A host's outgoing connections may come from any address of its /64
    // (temporary addresses change daily), so that is what stands for one host.
    IpAddress Network() const;
    // Dotted quad for IPv4, the shortest standard form for IPv6.
    std::string ToString() const;

    friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
    friend bool operator==(const IpAddress&, const IpAddress&) = default;

private:
    Bytes bytes_{};
};

struct IpAddressHash {
    std::size_t operator()(const IpAddress& address) const;
};

} // namespace sonorite
