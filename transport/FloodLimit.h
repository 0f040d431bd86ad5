#pragma once

#include "transport/IpAddress.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <unordered_map>

namespace sonorite {

// At most `Messages` connections from one host within any `Window`: a flood cannot bury the log
// under lines, and what a real player sends (one message per line or roll) stays far below.
// A host is an IPv4 address or an IPv6 /64. Connections over the limit are not counted, so a
// host that stops flooding is served again once its window has passed.
//
// Used by one thread at a time.
class FloodLimit {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        std::size_t Messages = 20;
        std::chrono::milliseconds Window{10000};
    };

    FloodLimit();
    explicit FloodLimit(Settings settings);

    // Counts a connection from `peer` at `now`; false (and not counted) when over the limit.
    bool Admit(const IpAddress& peer, Clock::time_point now);

private:
    void ForgetQuietHosts(Clock::time_point now);

    Settings settings_;
    // The times of the connections counted in the current window, oldest first.
    std::unordered_map<IpAddress, std::deque<Clock::time_point>, IpAddressHash> recent_;
    std::size_t callsSinceSweep_ = 0;
};

} // namespace sonorite
