#pragma once

// A destination as the player types it: an IPv4 address or host name, an IPv6 address, each
// with or without a port ("192.0.2.1:16384", "[2001:db8::1]:6711"). A bare IPv6 address has
// no port: its colons are its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonorite {

struct HostPort {
    std::string host; // an IPv6 address without its brackets, else the text before the port
    std::optional<std::uint16_t> port;
    bool ipv6 = false; // host is an IPv6 address
};

// nullopt for a text that cannot be a destination: brackets around something that is no IPv6
// address, several colons that are no IPv6 address, an empty host before a port, or a port that
// is not a number from 1 to 65535. Anything else without a colon is a host as it stands (the
// empty text included): whether it names anything is the resolver's question.
std::optional<HostPort> SplitHostPort(std::string_view text);

// The form peers type back: "ADDRESS:PORT" or "[IPv6]:PORT"; the bare address when port is
// nullopt.
std::string JoinHostPort(std::string_view host, std::optional<std::uint16_t> port);

} // namespace sonorite
