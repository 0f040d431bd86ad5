#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace sonorite {

class FirewallFinder;
class GatewayFinder;
class IpAddress;

// What the program always uses, and what tests replace: the port (the program never changes
// it), the listening address, the directory beside the program, the log's length limit and
// the own-address lookups.
struct MainFormOptions {
    int Port = 6711;
    std::string BindAddress = "::"; // every address, IPv4 and IPv6
    // Whether an address is this machine's (always served); empty: loopback and the addresses
    // of the machine's interfaces.
    std::function<bool(const IpAddress&)> OwnAddress;
    QString AppDir;                        // empty: the directory of the program file
    qsizetype LogLengthLimit = 0x3FFFFFFF; // characters
    bool Journal = true;                   // the benchmarks measure what it costs

    // The remote-access layer: loading tells whether dial-up connections can be listed.
    std::function<bool()> LoadRemoteAccess;
    std::function<void()> FreeRemoteAccess;
    std::function<QString()> DialupAddress;
    std::function<QString()> LanAddress; // may block; run off the GUI thread
    // The home router for the router method.
    std::function<std::unique_ptr<GatewayFinder>()> RouterGateway;
    // The IPv6 method: this machine's stable global IPv6 address (empty: none), and the home
    // router's IPv6 firewall.
    std::function<QString()> Ipv6Address;
    std::function<std::unique_ptr<FirewallFinder>()> Ipv6Firewall;

    // The system's own services unless a test gives others.
    static MainFormOptions System();
};

} // namespace sonorite
