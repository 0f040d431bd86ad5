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

std::vector<IpAddress> LookUp(const std::string& name) {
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

} // namespace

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

void RegisterPeerAddresses(const std::shared_ptr<GuestList>& guests,
                           const std::vector<std::string>& peerAddresses) {
    const std::uint64_t registration = guests->BeginRegistration();
    std::vector<IpAddress> addresses;
    std::vector<std::string> names;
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
    guests->SetRegistered(registration, addresses);
    if (names.empty()) {
        return;
    }
    // A lookup can take long and cannot be cut short; the thread owns all it touches.
    try {
        std::thread([guests, registration, addresses, names]() mutable {
            for (const std::string& name : names) {
                for (const IpAddress& address : LookUp(name)) {
                    addresses.push_back(address);
                }
            }
            guests->SetRegistered(registration, std::move(addresses));
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the names stay unregistered until the next registration.
    }
}

} // namespace sonorite
