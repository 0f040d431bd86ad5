#pragma once

#include "transport/GuestList.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonorite {

// The host part of a peer address as it stands in the peer table: "HOST", "HOST:PORT",
// "[IPv6]:PORT", "[IPv6]" or a bare IPv6 address. Empty when nothing is left.
std::string HostOfPeerAddress(std::string_view text);

// Makes the peers' addresses (code page 932 texts of the peer table) the registered ones of
// `guests`: addresses at once, host names once looked up (every IPv4 and IPv6 address of the
// name). Lookups run on a thread of their own that may outlive the caller; a registration made
// meanwhile replaces this one, whatever the lookup answers later.
void RegisterPeerAddresses(const std::shared_ptr<GuestList>& guests,
                           const std::vector<std::string>& peerAddresses);

} // namespace sonorite
