#pragma once

#include "app/OwnAddressSources.h"
#include "transport/GuestRegistration.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace sonorite {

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

    OwnAddressSources Address; // where the own address comes from
    // How the peers' host names are looked up for the guest list; empty: the system's resolver.
    PeerNameLookup PeerNames;
    // How often the IPv6 method reads its address again; zero: the own address's own interval.
    std::chrono::milliseconds Ipv6Recheck{0};

    // The system's own services unless a test gives others.
    static MainFormOptions System();
};

} // namespace sonorite
