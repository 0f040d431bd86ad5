#pragma once

// A home router's IPv6 firewall that can let one connection kind in to one address: UPnP IGDv2
// WANIPv6FirewallControl. Every call blocks until the router answers or gives up; none throws.

#include "router/RouterGateway.h"

#include <chrono>
#include <memory>
#include <string>

namespace sonorite {

class StopFlag;

struct FirewallStatusReply : GatewayReply {
    bool firewallEnabled = true;
    bool inboundPinholeAllowed = false;
};

struct PinholeGrant : GatewayReply {
    std::string uniqueId; // the router's name for the pinhole, needed to renew or delete it
};

struct PinholeRenewal : GatewayReply {
    bool gone = false; // the router no longer has the pinhole (restart, or lease ran out)
};

class FirewallGateway {
public:
    virtual ~FirewallGateway() = default;
    virtual FirewallStatusReply FirewallStatus() = 0;
    // TCP kMappedPort from anywhere to the own address, for `lease`.
    virtual PinholeGrant AddPinhole(std::chrono::seconds lease) = 0;
    virtual PinholeRenewal UpdatePinhole(const std::string& uniqueId,
                                         std::chrono::seconds lease) = 0;
    virtual GatewayReply DeletePinhole(const std::string& uniqueId) = 0;
};

class FirewallFinder {
public:
    virtual ~FirewallFinder() = default;
    // The first router with an IPv6 firewall service that answers, for pinholes to
    // `ownAddress` (IPv6 text); nullptr when none does or `stop` was raised.
    virtual std::unique_ptr<FirewallGateway> Find(const StopFlag& stop,
                                                  const std::string& ownAddress) = 0;
};

// UPnP over IPv6 on this machine's network; requests leave from `ownAddress`, as routers let
// only the address itself open a pinhole for it.
std::unique_ptr<FirewallFinder> MakeSystemFirewallFinder();

} // namespace sonorite
