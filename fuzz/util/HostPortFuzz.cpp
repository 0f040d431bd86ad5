// A peer address is typed by a player (or pasted from anywhere): splitting it must never read
// outside the text, and what it splits must read back the same once joined again.
#include "util/HostPort.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<sonorite::HostPort> split = sonorite::SplitHostPort(text);
    if (!split || split->host.empty()) {
        return 0;
    }
    if (split->port && (*split->port == 0)) {
        std::abort();
    }
    if (!split->port && !split->ipv6) {
        return 0; // a host name as it stands
    }
    const std::optional<sonorite::HostPort> again =
        sonorite::SplitHostPort(sonorite::JoinHostPort(split->host, split->port));
    if (!again || again->host != split->host || again->port != split->port ||
        again->ipv6 != split->ipv6) {
        std::abort();
    }
    return 0;
}
