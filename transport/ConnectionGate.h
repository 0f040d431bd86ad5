#pragma once

#include "transport/FloodLimit.h"
#include "transport/GuestList.h"
#include "transport/IpAddress.h"

#include <functional>
#include <memory>

namespace sonorite {

// The accept-time decision on each connection, before anything of it is read: the guest list
// (when switched on) and the flood limit (always, except for this machine's own addresses:
// the own copy and tools on this machine are no flood from the network). A connection turned
// away is closed unread and unacknowledged, so its sender sees a failure.
//
// Decide runs on the accept thread only; the guest list may be changed from any thread.
class ConnectionGate {
public:
    enum class Verdict { Served, Unregistered, Flooding };

    explicit ConnectionGate(std::shared_ptr<GuestList> guests);
    ConnectionGate(std::shared_ptr<GuestList> guests, FloodLimit::Settings flood);

    Verdict Decide(const IpAddress& peer, FloodLimit::Clock::time_point now);
    Verdict Decide(const IpAddress& peer) { return Decide(peer, FloodLimit::Clock::now()); }

    GuestList& Guests() { return *guests_; }

private:
    std::shared_ptr<GuestList> guests_;
    FloodLimit flood_;
};

} // namespace sonorite
