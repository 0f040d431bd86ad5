#include "transport/IpAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace sonorite {

namespace {

constexpr std::uint8_t kV4MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

} // namespace

IpAddress::IpAddress() {
    std::memcpy(bytes_.data(), kV4MappedPrefix, sizeof kV4MappedPrefix);
}

IpAddress IpAddress::FromV4(std::uint32_t networkOrder) {
    IpAddress address;
    std::memcpy(address.bytes_.data() + 12, &networkOrder, 4);
    return address;
}

IpAddress IpAddress::FromV6(const Bytes& bytes) {
    IpAddress address;
    address.bytes_ = bytes;
    return address;
}

std::optional<IpAddress> IpAddress::FromSocketAddress(const sockaddr* address, socklen_t size) {
    if (address == nullptr) {
        return std::nullopt;
    }
    if (address->sa_family == AF_INET && size >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in v4{};
        std::memcpy(&v4, address, sizeof v4);
        return FromV4(v4.sin_addr.s_addr);
    }
    if (address->sa_family == AF_INET6 && size >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, address, sizeof v6);
        Bytes bytes{};
        std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
        return FromV6(bytes);
    }
    return std::nullopt;
}

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
    // inet_pton wants a terminated string, and a zero byte inside must not cut the text short.
    if (text.empty() || text.size() > INET6_ADDRSTRLEN || text.find('\0') != text.npos) {
        return std::nullopt;
    }
    const std::string terminated(text);
    in_addr v4{};
    if (inet_pton(AF_INET, terminated.c_str(), &v4) == 1) {
        return FromV4(v4.s_addr);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, terminated.c_str(), &v6) == 1) {
        Bytes bytes{};
        std::memcpy(bytes.data(), &v6, bytes.size());
        return FromV6(bytes);
    }
    return std::nullopt;
}

bool IpAddress::IsV4() const {
    return std::memcmp(bytes_.data(), kV4MappedPrefix, sizeof kV4MappedPrefix) == 0;
}

std::uint32_t IpAddress::V4() const {
    if (!IsV4()) {
        return 0;
    }
    std::uint32_t networkOrder = 0;
    std::memcpy(&networkOrder, bytes_.data() + 12, 4);
    return networkOrder;
}

bool IpAddress::IsLoopback() const {
    if (IsV4()) {
        return bytes_[12] == 127;
    }
    static const Bytes loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return bytes_ == loopback;
}

bool IpAddress::IsUnspecified() const {
    if (IsV4()) {
        return V4() == 0;
    }
    return bytes_ == Bytes{};
}

IpAddress IpAddress::Network() const {
    if (IsV4()) {
        return *this;
    }
    IpAddress network = *this;
    std::fill(network.bytes_.begin() + 8, network.bytes_.end(), 0);
    return network;
}

std::string IpAddress::ToString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsV4()) {
        const in_addr v4{V4()};
        inet_ntop(AF_INET, &v4, text, sizeof text);
    } else {
        in6_addr v6{};
        std::memcpy(&v6, bytes_.data(), bytes_.size());
        inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    return text;
}

std::size_t IpAddressHash::operator()(const IpAddress& address) const {
    // FNV-1a over the sixteen bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint8_t byte : address.Raw()) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

} // namespace sonorite
