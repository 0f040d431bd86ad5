#pragma once

// Keeps TCP port 6711 forwarded from the home router to this machine for as long as it runs:
// finds the router, asks for the mapping, reads the router's outside address, renews the lease
// before it runs out (which also puts back a mapping the router dropped) and removes the mapping
// on Stop(). Every step runs on a thread of its own; no call blocks its caller beyond Stop()'s
// bound.

#include "router/PortMappingStatus.h"
#include "router/RouterGateway.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

class PortMapping {
public:
    // Runs on the mapping's own thread, one call at a time, for every change of state. It must
    // return quickly and must not wait for the thread that calls Stop() (post to it instead).
    using Listener = std::function<void(const PortMappingStatus&)>;

    PortMapping(std::unique_ptr<GatewayFinder> finder, Listener listener,
                PortMappingOptions options = {});
    // Stops as Stop() does.
    ~PortMapping();
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

    // Starts the work and returns at once. Only the first call does anything.
    void Start();
    // Ends the work, removing the mapping when one was made. Returns when that is done, or after
    // options.stopBound with a router that does not answer; either way no listener call is
    // running or follows once it has returned. Callable from any thread but the listener's.
    void Stop();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

// UPnP IGD first, then NAT-PMP, on this machine's network.
std::unique_ptr<GatewayFinder> MakeSystemGatewayFinder();

} // namespace sonorite
