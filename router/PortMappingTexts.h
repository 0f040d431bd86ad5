#pragma once

// The status bar texts of the router mapping.

#include "router/PortMappingStatus.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace sonorite::port_mapping_texts {

std::u16string Discovering();
std::u16string Mapping(std::string_view method);
std::u16string Mapped(std::string_view method, std::string_view externalAddress);
std::u16string Restored(std::string_view method, std::string_view externalAddress);
// Another outside port than 6711: `why` is the router's answer for 6711 (ASCII).
std::u16string MappedOtherPort(std::string_view method, std::string_view externalAddress,
                               std::uint16_t port, std::string_view why);
std::u16string RestoredOtherPort(std::string_view method, std::string_view externalAddress,
                                 std::uint16_t port);
// Added to a failure when this machine has a global IPv6 address.
std::u16string SuggestIpv6();
std::u16string RenewalFailed(std::string_view reason, std::chrono::seconds retryIn);
std::u16string Removing();
std::u16string Removed();
std::u16string NothingMapped();
std::u16string RemovalFailed(std::string_view reason);
// The removal got no answer within the stop's bound.
std::u16string RemovalUnanswered();

std::u16string NoRouter();
std::u16string NoExternalAddress(std::string_view reason);
std::u16string BehindAnotherNat(std::string_view externalAddress);
std::u16string UnusableExternalAddress(std::string_view externalAddress);
std::u16string Refused(std::string_view reason);
// `otherMachine` may be empty when the router did not say which machine holds the port.
std::u16string PortTaken(std::string_view otherMachine);
std::u16string NoAnswer(std::string_view reason);

} // namespace sonorite::port_mapping_texts
