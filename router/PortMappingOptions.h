#pragma once

// How a router method keeps its opening on the home router: lease, renewal and stop timings.

#include <chrono>
#include <functional>
#include <memory>

namespace sonorite {

class RouterRecord;

struct PortMappingOptions {
    std::chrono::seconds lease{3600};
    // How often the mapping is checked and renewed at most; a lease renews at half its length.
    std::chrono::milliseconds checkInterval{std::chrono::minutes(5)};
    std::chrono::milliseconds retryInterval{std::chrono::seconds(30)}; // after a failed renewal
    // Longest Stop() waits for the removal; a router that takes longer is left to the lease.
    std::chrono::milliseconds stopBound{std::chrono::seconds(3)};
    // Whether this machine has a global IPv6 address: a failure then points to the IPv6
    // method. Runs on the mapping's thread.
    std::function<bool()> hasGlobalIpv6;
    // Where what the router grants is recorded until it is removed; nothing when empty.
    std::shared_ptr<RouterRecord> record;
};

} // namespace sonorite
