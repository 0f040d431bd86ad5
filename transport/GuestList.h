#pragma once

#include "transport/IpAddress.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonorite {

// Whose connections are served while the port is open to the internet: this machine's own
// addresses and the registered peers' addresses. An IPv6 peer is matched by its /64 network,
// because its outgoing connections come from temporary addresses that change within it.
//
// Set from any thread (the window's), asked on the accept thread.
class GuestList {
public:
    // Whether an address belongs to this machine; asked for addresses that are not registered.
    using OwnAddressTest = std::function<bool(const IpAddress&)>;

    // `isOwn` empty: loopback and the addresses of this machine's interfaces.
    explicit GuestList(OwnAddressTest isOwn = {});

    void SetEnabled(bool on);
    bool Enabled() const;

    // Registered addresses change in steps (addresses at once, names once looked up); a step of
    // an older registration that arrives after a newer one began is dropped.
    std::uint64_t BeginRegistration();
    void SetRegistered(std::uint64_t registration, std::vector<IpAddress> addresses);
    std::uint64_t CurrentRegistration() const;
    // What a registered host name stands for now, in place of what it stood for before (a
    // dynamic-DNS peer's old address is not served any more); an empty answer, a failed lookup,
    // keeps the earlier one. A registration made since is left alone.
    void SetNameAddresses(std::uint64_t registration, const std::string& name,
                          const std::vector<IpAddress>& addresses);

    bool IsOwn(const IpAddress& address) const;
    bool IsRegistered(const IpAddress& address) const;
    // Whether a connection from `peer` is served: always while switched off; otherwise when it
    // is an own or a registered address.
    bool Admits(const IpAddress& peer) const;

private:
    OwnAddressTest isOwn_;
    mutable std::mutex lock_;
    bool enabled_ = false;
    std::uint64_t registration_ = 0;
    std::vector<IpAddress> registeredNetworks_;                  // the addresses registered as such
    std::map<std::string, std::vector<IpAddress>> nameNetworks_; // the host names' answers
};

// Loopback, or an address of one of this machine's interfaces. The interface list is read
// again at most once a second, so that addresses the system adds (a new temporary IPv6 address,
// a new lease) count soon without a system call for every connection.
class MachineAddresses {
public:
    bool Contains(const IpAddress& address);

private:
    std::mutex lock_;
    std::chrono::steady_clock::time_point readAt_{};
    std::vector<IpAddress> addresses_;
};

} // namespace sonorite
