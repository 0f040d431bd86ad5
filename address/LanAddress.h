#pragma once

// The own address from the host name: its first IPv4 address in the resolver's order that is not
// loopback (Debian maps the host name to 127.0.1.1, which no peer can reach).

#include "address/DialupAddress.h"
#include "address/NetworkInterfaces.h"

#include <optional>
#include <string>
#include <vector>

namespace sonorite {

inline constexpr std::u16string_view kLanAddressError = u"エラー";
inline constexpr std::u16string_view kLanAddressNoRecord = u"0 またはDHCPサーバ";

struct HostLookup {
    enum class Outcome {
        Found,
        NoAddress, // the name is known but has no IPv4 address record
        Failed,
    };
    Outcome outcome;
    std::vector<Ipv4Address> addresses; // in the resolver's order, when found
};

class HostNameResolver {
public:
    virtual ~HostNameResolver() = default;
    // nullopt when the host name cannot be read.
    virtual std::optional<std::string> HostName() = 0;
    virtual HostLookup Resolve(const std::string& name) = 0;
};

// gethostname and getaddrinfo (IPv4). Resolving blocks until the name service answers.
class SystemHostNameResolver : public HostNameResolver {
public:
    std::optional<std::string> HostName() override;
    HostLookup Resolve(const std::string& name) override;
};

// The classification of a getaddrinfo failure code.
HostLookup::Outcome LookupOutcomeOfError(int error);

// The first non-loopback address in dotted form. When the name has only loopback addresses, the
// address of the interface holding the default route (or the first up, broadcast-capable one);
// without such an interface, the first loopback address. kLanAddressNoRecord for a name without
// an address record, kLanAddressError for everything else. Blocks on the name service; callable
// from any thread.
std::u16string GetLanAddress(HostNameResolver& resolver, NetworkInterfaces& interfaces);

// The same with this machine's interfaces.
std::u16string GetLanAddress(HostNameResolver& resolver);

} // namespace sonorite
