#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace sonorite {

class FirewallFinder;
class GatewayFinder;

// Where the own address comes from; an empty function finds nothing. The system's own services
// in the program (MainFormOptions::System()), stand-ins in tests.
struct OwnAddressSources {
    // The remote-access layer: loading tells whether dial-up connections can be listed.
    std::function<bool()> LoadRemoteAccess;
    std::function<void()> FreeRemoteAccess;
    std::function<QString()> DialupAddress;
    std::function<QString()> LanAddress; // may block; run off the GUI thread
    // The home router for the router method.
    std::function<std::unique_ptr<GatewayFinder>()> RouterGateway;
    // The IPv6 method: this machine's stable global IPv6 address (empty: none; may block, run
    // off the GUI thread), and the home router's IPv6 firewall.
    std::function<QString()> Ipv6Address;
    std::function<std::unique_ptr<FirewallFinder>()> Ipv6Firewall;
};

} // namespace sonorite
