#pragma once

// Keeps TCP port 6711 forwarded from the home router to this machine for as long as it runs:
// finds the router, asks for the mapping, reads the router's outside address, renews the lease
// before it runs out (which also puts back a mapping the router dropped) and removes the mapping
// on Stop(). Every step runs on a thread of its own; no call blocks its caller beyond Stop()'s
// bound.

#include "router/LeaseKeeper.h"
#include "router/PortMappingOptions.h"
#include "router/PortMappingStatus.h"
#include "router/RouterGateway.h"

#include <functional>
#include <memory>

namespace sonorite {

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
    // Starts the stop and returns: the bound of a later Stop() counts from here.
    void RaiseStop();

private:
    LeaseKeeper keeper_;
};

// UPnP IGD first, then NAT-PMP, on this machine's network.
std::unique_ptr<GatewayFinder> MakeSystemGatewayFinder();

} // namespace sonorite
