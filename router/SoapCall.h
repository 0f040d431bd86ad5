#pragma once

// One SOAP action posted to a UPnP control URL over a socket bound to a chosen local address.
// The IPv6 firewall service lets only the address a pinhole is for open it, and the system's
// default source may be a temporary address; the library's own calls cannot be bound.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonorite {

class StopFlag;

struct SoapUrl {
    std::string host; // an IPv6 or IPv4 address, without brackets or zone
    std::string zone; // the interface of a link-local address
    std::uint16_t port = 80;
    std::string path;
};

// "http://[fe80::1%eth0]:5000/ctl/IP6FCtl" and the like; nullopt for anything else (host names
// included: a control URL names its router by address).
std::optional<SoapUrl> ParseSoapUrl(const std::string& url);

struct SoapAnswer {
    // 0: no answer (connection, time-out, stop, or no HTTP reply); else the HTTP status.
    int httpStatus = 0;
    int errorCode = 0;                         // the UPnP error of a fault answer, 0 without one
    std::map<std::string, std::string> values; // the answer's arguments
};

// The arguments are sent in the order given (`arguments`: name, value pairs already escaped).
SoapAnswer CallSoapAction(const SoapUrl& url, const std::string& serviceType,
                          const std::string& action,
                          const std::vector<std::pair<std::string, std::string>>& arguments,
                          const std::string& localAddress, const StopFlag& stop,
                          std::chrono::milliseconds limit);

// The text of each <name>value</name> element of an answer body at any depth, prefixes dropped;
// the first occurrence of a name wins.
std::map<std::string, std::string> ParseSoapValues(const std::string& body);

// A value of UPnP's boolean type: "1", "true" or "yes", "0", "false" or "no", in any letter case
// and with spaces around; nullopt for anything else.
std::optional<bool> ParseUpnpBoolean(const std::string& value);

} // namespace sonorite
