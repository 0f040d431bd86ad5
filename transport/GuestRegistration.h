#pragma once

#include "transport/GuestList.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonorite {

// The host part of a peer address as it stands in the peer table: "HOST", "HOST:PORT",
// "[IPv6]:PORT", "[IPv6]" or a bare IPv6 address. Empty when nothing is left.
std::string HostOfPeerAddress(std::string_view text);

// Every address a host name stands for; none when it cannot be looked up.
using PeerNameLookup = std::function<std::vector<IpAddress>(const std::string& name)>;
std::vector<IpAddress> LookUpPeerName(const std::string& name);

// Makes the peers' addresses (code page 932 texts of the peer table) the registered ones of
// `guests`: addresses at once, host names once looked up (every IPv4 and IPv6 address of the
// name). Lookups run on a thread of their own that may outlive the caller; a registration made
// meanwhile replaces this one, whatever the lookup answers later.
void RegisterPeerAddresses(const std::shared_ptr<GuestList>& guests,
                           const std::vector<std::string>& peerAddresses,
                           PeerNameLookup lookUp = LookUpPeerName);

// Looks the host names among the peers' addresses up again, on a thread of its own: what each
// name stands for now replaces what it stood for in the current registration (a failed lookup
// keeps the earlier answer), so a name whose lookup failed at registration, or whose address
// has changed since, is served from then on. False when there is no name to look up.
bool LookUpPeerNamesAgain(const std::shared_ptr<GuestList>& guests,
                          const std::vector<std::string>& peerAddresses,
                          PeerNameLookup lookUp = LookUpPeerName);

} // namespace sonorite
