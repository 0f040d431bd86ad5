#include "util/HostPort.h"

#include <algorithm>
#include <arpa/inet.h>

namespace sonorite {
namespace {

bool IsIpv6Address(std::string_view text) {
    // The conversion reads a C string: a zero byte would hide whatever follows it.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN ||
        text.find('\0') != std::string_view::npos) {
        return false;
    }
    in6_addr address{};
    return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<HostPort> SplitHostPort(std::string_view text) {
    HostPort result;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view inside = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!IsIpv6Address(inside)) {
            return std::nullopt;
        }
        result.host = std::string(inside);
        result.ipv6 = true;
        if (rest.empty()) {
            return result;
        }
        if (rest.front() != ':' || !(result.port = ParsePort(rest.substr(1)))) {
            return std::nullopt;
        }
        return result;
    }
    if (text.find_first_of("[]") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        result.host = std::string(text);
        return result;
    }
    if (text.find(':', colon + 1) != std::string_view::npos) {
        if (!IsIpv6Address(text)) {
            return std::nullopt;
        }
        result.host = std::string(text);
        result.ipv6 = true;
        return result;
    }
    result.host = std::string(text.substr(0, colon));
    result.port = ParsePort(text.substr(colon + 1));
    if (result.host.empty() || !result.port) {
        return std::nullopt;
    }
    return result;
}

std::string JoinHostPort(std::string_view host, std::optional<std::uint16_t> port) {
    const bool ipv6 = host.find(':') != std::string_view::npos;
    if (!port) {
        return std::string(host);
    }
    const std::string shown = ipv6 ? "[" + std::string(host) + "]" : std::string(host);
    return shown + ":" + std::to_string(*port);
}

} // namespace sonorite
