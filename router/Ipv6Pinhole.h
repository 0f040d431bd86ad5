#pragma once

// Keeps TCP port 6711 open in the home router's IPv6 firewall for the own IPv6 address for as
// long as the IPv6 method is chosen: asks for a pinhole, renews it at half its lease (adding it
// again when the router lost it) and closes it on Stop(). Runs on a thread of its own; no call
// blocks its caller beyond Stop()'s bound.

#include "router/FirewallGateway.h"
#include "router/LeaseKeeper.h"
#include "router/PortMappingOptions.h"
#include "router/RouterTask.h"

#include <memory>
#include <string>

namespace sonorite {

class Ipv6Pinhole {
public:
    using Listener = RouterTask::Listener;

    // `ownAddress`: the IPv6 address to let in (empty: this machine has none).
    Ipv6Pinhole(std::unique_ptr<FirewallFinder> finder, std::string ownAddress, Listener listener,
                PortMappingOptions options = {});
    void Start();
    void Stop();
    // Starts the stop and returns: the bound of a later Stop() counts from here.
    void RaiseStop();

private:
    LeaseKeeper keeper_;
};

} // namespace sonorite
