#include "transport/FloodLimit.h"

namespace sonorite {

namespace {

// Hosts seen once stay in the table only until the next sweep after their window has passed:
// a scan from many addresses cannot grow it without end.
constexpr std::size_t kSweepEvery = 256;

} // namespace

FloodLimit::FloodLimit() : FloodLimit(Settings{}) {}

FloodLimit::FloodLimit(Settings settings) : settings_(settings) {}

bool FloodLimit::Admit(const IpAddress& peer, Clock::time_point now) {
    if (++callsSinceSweep_ >= kSweepEvery) {
        ForgetQuietHosts(now);
    }
    std::deque<Clock::time_point>& times = recent_[peer.Network()];
    while (!times.empty() && now - times.front() >= settings_.Window) {
        times.pop_front();
    }
    if (times.size() >= settings_.Messages) {
        return false;
    }
    times.push_back(now);
    return true;
}

void FloodLimit::ForgetQuietHosts(Clock::time_point now) {
    callsSinceSweep_ = 0;
    std::erase_if(recent_, [&](const auto& entry) {
        return entry.second.empty() || now - entry.second.back() >= settings_.Window;
    });
}

} // namespace sonorite
