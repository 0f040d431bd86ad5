/*
 * Turns the host name into an address that other machines on the network can use. The name is read
 * and resolved first, and the interface list is consulted only when every resolved address is
 * loopback. The result is always text to display: an address or one of the two fixed messages, so
 * callers get no separate error signal. Both sources come in through interfaces, which lets the
 * decision run without the real system.
 */
#include "address/LanAddress.h"

#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sonorite {

std::optional<std::string> SystemHostNameResolver::HostName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the last byte stays zero and the name is
    // terminated even if it was cut short.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return std::nullopt;
    }
    return std::string(name);
}

HostLookup::Outcome LookupOutcomeOfError(int error) {
    // The two codes are not defined by every system's headers, hence the guards. Codes not listed,
    // an unknown name among them, count as failures.
    switch (error) {
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return HostLookup::Outcome::NoAddress;
    default:
        return HostLookup::Outcome::Failed;
    }
}

HostLookup SystemHostNameResolver::Resolve(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address instead of one per socket type
    addrinfo* result = nullptr;
    const int error = ::getaddrinfo(name.c_str(), nullptr, &hints, &result);
    // getaddrinfo hands over a list only on success, so there is nothing to free on this path.
    if (error != 0) {
        return {LookupOutcomeOfError(error), {}};
    }
    HostLookup lookup{HostLookup::Outcome::Found, {}};
    for (const addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) {
            continue;
        }
        sockaddr_in address{};
        std::memcpy(&address, entry->ai_addr, sizeof address);
        Ipv4Address bytes{};
        std::memcpy(bytes.data(), &address.sin_addr.s_addr, bytes.size());
        lookup.addresses.push_back(bytes);
    }
    ::freeaddrinfo(result);
    // Keeps the rule that Found comes with at least one address.
    if (lookup.addresses.empty()) {
        lookup.outcome = HostLookup::Outcome::NoAddress;
    }
    return lookup;
}

namespace {

std::u16string Dotted(const Ipv4Address& address) {
    const std::string text = FormatIpv4(address);
    return std::u16string(text.begin(), text.end());
}

std::u16string ReachableAddress(const std::vector<Ipv4Address>& resolved,
                                NetworkInterfaces& interfaces) {
    for (const Ipv4Address& address : resolved) {
        if (!IsLoopback(address)) {
            return Dotted(address);
        }
    }
    const std::optional<Ipv4Address> outward =
        OutwardInterfaceAddress(interfaces.Ipv4Addresses(), interfaces.DefaultRouteInterface());
    // A machine without any network keeps the loopback address: sends to oneself still work.
    return Dotted(outward.value_or(resolved.front()));
}

} // namespace

std::u16string GetLanAddress(HostNameResolver& resolver, NetworkInterfaces& interfaces) {
    const std::optional<std::string> name = resolver.HostName();
    if (!name) {
        return std::u16string(kLanAddressError);
    }
    const HostLookup lookup = resolver.Resolve(*name);
    switch (lookup.outcome) {
    case HostLookup::Outcome::Found:
        // Another HostNameResolver might report Found with an empty list, so that case is handled
        // like a name without a record.
        if (!lookup.addresses.empty()) {
            return ReachableAddress(lookup.addresses, interfaces);
        }
        return std::u16string(kLanAddressNoRecord);
    case HostLookup::Outcome::NoAddress:
        return std::u16string(kLanAddressNoRecord);
    case HostLookup::Outcome::Failed:
        break;
    }
    return std::u16string(kLanAddressError);
}

std::u16string GetLanAddress(HostNameResolver& resolver) {
    SystemNetworkInterfaces interfaces;
    return GetLanAddress(resolver, interfaces);
}

} // namespace sonorite
