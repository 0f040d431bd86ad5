#pragma once

// A home router that can forward an outside TCP port to this machine: found by UPnP IGD or by
// NAT-PMP. Every call blocks until the router answers or gives up; none throws.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace sonorite {

class StopFlag;

inline constexpr uint16_t kMappedPort = 6711;
inline constexpr const char* kMappingDescription = "ソノリテ"; // UTF-8, as UPnP carries text

struct GatewayReply {
    enum class Kind {
        Done,
        Refused,  // the router answered no
        Conflict, // the outside port is forwarded to another machine
        NoAnswer, // silence, an error on the way, or an answer that makes no sense
    };
    Kind kind = Kind::Done;
    // Refused, NoAnswer: the router's reason or what went wrong, in ASCII.
    // Conflict: the other machine's address when the router told it (dotted), else empty.
    std::string reason;
};

struct MappingGrant : GatewayReply {
    std::chrono::seconds lease{0}; // 0: permanent
    // The outside port forwarded to kMappedPort here: kMappedPort unless the router chose
    // another one (AddAnyMapping).
    std::uint16_t externalPort = kMappedPort;
};

struct ExternalAddressReply : GatewayReply {
    std::string address; // as the router sent it: not checked
};

enum class MappingPresence {
    Ours,
    Missing,
    TakenByOther,
    Unknown, // the protocol cannot tell, or the router did not answer
};

class RouterGateway {
public:
    virtual ~RouterGateway() = default;
    virtual std::string Method() const = 0; // "UPnP" or "NAT-PMP"
    // This machine's address on the router's side, dotted.
    virtual std::string LanAddress() const = 0;
    virtual ExternalAddressReply ExternalAddress() = 0;
    // TCP `externalPort` outside to LanAddress():kMappedPort, asked for `lease`. Asking again
    // for a mapping this machine already has renews it.
    virtual MappingGrant AddMapping(std::uint16_t externalPort, std::chrono::seconds lease) = 0;
    // The same with an outside port the router chooses, for a router that will not forward
    // kMappedPort (a shared IPv4 address with a set of ports per home, or the port taken).
    virtual MappingGrant AddAnyMapping(std::chrono::seconds lease) = 0;
    virtual MappingPresence CheckMapping(std::uint16_t externalPort) = 0;
    // Removes this machine's mapping; leaves one that another machine holds alone.
    virtual GatewayReply DeleteMapping(std::uint16_t externalPort) = 0;
};

class GatewayFinder {
public:
    virtual ~GatewayFinder() = default;
    // The first router that answers; nullptr when none does or `stop` was raised.
    virtual std::unique_ptr<RouterGateway> Find(const StopFlag& stop) = 0;
};

} // namespace sonorite
