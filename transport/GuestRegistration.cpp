#include "transport/GuestRegistration.h"

#include "transport/HostResolver.h"

#include <netdb.h>
#include <system_error>
#include <thread>

namespace sonorite {

namespace {

std::optional<IpAddress> AddressOf(const std::string& host) {
    if (const auto address = IpAddress::Parse(host)) {
        return address;
    }
    // The forms the message client also takes as an address ("10.1", "0x7f.1").
    if (const auto v4 = ParseDottedAddress(host)) {
        return IpAddress::FromV4(*v4);
    }
    return std::nullopt;
}

// The host names among the peers' addresses, and the addresses among them.
void SplitPeerHosts(const std::vector<std::string>& peerAddresses,
                    std::vector<IpAddress>& addresses, std::vector<std::string>& names) {
    for (const std::string& text : peerAddresses) {
        const std::string host = HostOfPeerAddress(text);
        if (host.empty() || host.find('\0') != host.npos) {
            continue;
        }
        if (const auto address = AddressOf(host)) {
            addresses.push_back(*address);
        } else {
            names.push_back(host);
        }
    }
}

} // namespace

std::vector<IpAddress> LookUpPeerName(const std::string& name) {
    std::vector<IpAddress> found;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) {
        return found;
    }
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (const auto address = IpAddress::FromSocketAddress(entry->ai_addr, entry->ai_addrlen)) {
            found.push_back(*address);
        }
    }
    freeaddrinfo(list);
    return found;
}

std::string HostOfPeerAddress(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        return close == text.npos ? std::string() : std::string(text.substr(1, close - 1));
    }
    const auto colon = text.find(':');
    if (colon != text.npos && text.find(':', colon + 1) == text.npos) {
        return std::string(text.substr(0, colon));
    }
    return std::string(text);
}

namespace {

// Looks `names` up on a thread of its own and gives `registration` each name's answer in place
// of that name's earlier one; names it does not look up keep theirs. A lookup can take long and
// cannot be cut short; the thread owns all it touches. False when no thread could start.
bool ReplaceNamesWhenLookedUp(const std::shared_ptr<GuestList>& guests, std::uint64_t registration,
                              std::vector<std::string> names, PeerNameLookup lookUp) {
    try {
        std::thread([guests, registration, names = std::move(names), lookUp = std::move(lookUp)] {
            for (const std::string& name : names) {
                guests->SetNameAddresses(registration, name, lookUp(name));
            }
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

} // namespace

void RegisterPeerAddresses(const std::shared_ptr<GuestList>& guests,
                           const std::vector<std::string>& peerAddresses, PeerNameLookup lookUp) {
    const std::uint64_t registration = guests->BeginRegistration();
    std::vector<IpAddress> addresses;
    std::vector<std::string> names;
    SplitPeerHosts(peerAddresses, addresses, names);
    guests->SetRegistered(registration, addresses);
    if (!names.empty()) {
        // Without a thread the names stay unregistered until they are looked up again.
        ReplaceNamesWhenLookedUp(guests, registration, std::move(names), std::move(lookUp));
    }
}

bool LookUpPeerNamesAgain(const std::shared_ptr<GuestList>& guests,
                          const std::vector<std::string>& peerAddresses, PeerNameLookup lookUp) {
    std::vector<IpAddress> addresses;
    std::vector<std::string> names;
    SplitPeerHosts(peerAddresses, addresses, names);
    return !names.empty() && ReplaceNamesWhenLookedUp(guests, guests->CurrentRegistration(),
                                                      std::move(names), std::move(lookUp));
}

} // namespace sonorite
