#pragma once

// What the router mapping is doing, in the form the window shows it.

#include <cstdint>
#include <string>

namespace sonorite {

enum class PortMappingState {
    Discovering,
    Mapping,
    Mapped,   // externalAddress is the own address peers can use
    Trouble,  // a renewal failed; the mapping may be gone; retrying
    Removing, // Stop() asked to remove the mapping
    Stopped,  // final: removed, or nothing was mapped
    Failed,   // final: the router method cannot give an own address here
};

enum class PortMappingProblem {
    None,
    NoRouter,
    NoExternalAddress, // the router gave none, or something that is not an address
    BehindAnotherNat,
    UnusableExternalAddress,
    Refused,
    PortTaken,
    NoAnswer,
    RemovalFailed,
    // The IPv6 method only.
    NoIpv6Address,      // this machine has no stable global IPv6 address
    PinholesNotAllowed, // the router's IPv6 firewall takes no pinholes over UPnP
};

struct PortMappingStatus {
    PortMappingState state = PortMappingState::Discovering;
    PortMappingProblem problem = PortMappingProblem::None;
    std::u16string text; // for the status bar
    std::string method;  // "UPnP" or "NAT-PMP" once a router answered
    // This machine's address on the router's side (dotted) once a router answered: where the
    // own lines go, whatever the mapping's outcome.
    std::string lanAddress;
    // Mapped: the router's outside address. BehindAnotherNat, UnusableExternalAddress: the
    // address the router reported. The IPv6 method: the own IPv6 address.
    std::string externalAddress;
    // Mapped: the outside port peers post to; 6711 unless the router forwards another one.
    std::uint16_t externalPort = 6711;
};

} // namespace sonorite
