#pragma once

// The status bar texts of the IPv6 method: the pinhole in the router's IPv6 firewall.

#include <chrono>
#include <string>
#include <string_view>

namespace sonorite::pinhole_texts {

std::u16string NoIpv6Address();
std::u16string Discovering();
std::u16string Opening();
std::u16string Opened(std::string_view address);
std::u16string Reopened(std::string_view address);
std::u16string FirewallOff(std::string_view address);
std::u16string RenewalFailed(std::string_view reason, std::chrono::seconds retryIn);
std::u16string Closing();
std::u16string Closed();
std::u16string NothingOpened();
std::u16string CloseFailed(std::string_view reason);
// The closing got no answer within the stop's bound.
std::u16string CloseUnanswered();

// The own IPv6 address changed while the method ran (`hadAddress` false: there was none before),
// shown while the firewall is asked for the new one: peers reach this copy only there.
std::u16string AddressMoved(bool hadAddress, std::string_view to);
// The firewall's outcome for the new address, led by the change.
std::u16string AfterAddressMoved(bool hadAddress, std::u16string_view outcome);

// The router cannot be asked: each says what to allow in the router by hand.
std::u16string NoFirewallService(std::string_view address);
std::u16string PinholesNotAllowed(std::string_view address);
std::u16string Refused(std::string_view reason, std::string_view address);
std::u16string NoAnswer(std::string_view reason, std::string_view address);

} // namespace sonorite::pinhole_texts
