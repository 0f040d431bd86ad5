#include "router/UpnpGateway.h"

#include "router/ExternalAddress.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <string>
#include <string_view>

namespace sonorite {
namespace {

constexpr int kNoSuchEntry = 714;
constexpr int kConflictInMappingEntry = 718;
constexpr int kOnlyPermanentLeasesSupported = 725;

std::string ReasonOf(int code) {
    const char* name = ::strupnperror(code);
    return std::to_string(code) + (name != nullptr ? std::string(" ") + name : std::string());
}

// Negative codes are the library's own: no answer, an HTTP error or an unreadable reply.
GatewayReply::Kind KindOf(int code) {
    if (code < 0) {
        return GatewayReply::Kind::NoAnswer;
    }
    return code == kConflictInMappingEntry ? GatewayReply::Kind::Conflict
                                           : GatewayReply::Kind::Refused;
}

class UpnpGateway : public RouterGateway {
public:
    UpnpGateway(UPNPUrls urls, IGDdatas data, std::string lanAddress)
        : urls_(urls), data_(data), lanAddress_(std::move(lanAddress)) {}
    ~UpnpGateway() override { ::FreeUPNPUrls(&urls_); }
    UpnpGateway(const UpnpGateway&) = delete;
    UpnpGateway& operator=(const UpnpGateway&) = delete;

    std::string Method() const override { return "UPnP"; }
    std::string LanAddress() const override { return lanAddress_; }

    ExternalAddressReply ExternalAddress() override {
        char address[64] = {};
        const int code =
            ::UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, address);
        ExternalAddressReply reply;
        if (code != UPNPCOMMAND_SUCCESS) {
            reply.kind = KindOf(code) == GatewayReply::Kind::NoAnswer ? GatewayReply::Kind::NoAnswer
                                                                      : GatewayReply::Kind::Refused;
            reply.reason = ReasonOf(code);
            return reply;
        }
        reply.address = address;
        return reply;
    }

    MappingGrant AddMapping(std::uint16_t externalPort, std::chrono::seconds lease) override {
        MappingGrant grant;
        grant.externalPort = externalPort;
        // Some routers let a request replace another machine's mapping; never take it over.
        if (const PortEntry entry = Lookup(externalPort);
            entry.presence == MappingPresence::TakenByOther) {
            grant.kind = GatewayReply::Kind::Conflict;
            grant.reason = entry.holder;
            return grant;
        }
        int code = Add(externalPort, std::to_string(lease.count()));
        grant.lease = lease;
        if (code == kOnlyPermanentLeasesSupported) {
            code = Add(externalPort, "0");
            grant.lease = std::chrono::seconds(0);
        }
        if (code == UPNPCOMMAND_SUCCESS) {
            return grant;
        }
        grant.kind = KindOf(code);
        if (grant.kind == GatewayReply::Kind::Conflict) {
            grant.reason = Lookup(externalPort).holder;
        } else {
            grant.reason = ReasonOf(code);
        }
        return grant;
    }

    MappingGrant AddAnyMapping(std::chrono::seconds lease) override {
        MappingGrant grant;
        char reserved[16] = {};
        // IGDv2 only; a version 1 router answers 401 (no such action).
        int code = AddAny(std::to_string(lease.count()), reserved);
        grant.lease = lease;
        if (code == kOnlyPermanentLeasesSupported) {
            code = AddAny("0", reserved);
            grant.lease = std::chrono::seconds(0);
        }
        if (code != UPNPCOMMAND_SUCCESS) {
            grant.kind = KindOf(code) == GatewayReply::Kind::NoAnswer ? GatewayReply::Kind::NoAnswer
                                                                      : GatewayReply::Kind::Refused;
            grant.reason = ReasonOf(code);
            return grant;
        }
        const std::string text = reserved;
        if (text.empty() || text.size() > 5 ||
            text.find_first_not_of("0123456789") != std::string::npos || std::stol(text) < 1 ||
            std::stol(text) > 65535) {
            grant.kind = GatewayReply::Kind::NoAnswer;
            grant.reason = "no port in the answer";
            return grant;
        }
        grant.externalPort = static_cast<std::uint16_t>(std::stol(text));
        return grant;
    }

    MappingPresence CheckMapping(std::uint16_t externalPort) override {
        return Lookup(externalPort).presence;
    }

    GatewayReply DeleteMapping(std::uint16_t externalPort) override {
        GatewayReply reply;
        const PortEntry entry = Lookup(externalPort);
        switch (entry.presence) {
        case MappingPresence::Missing:
        case MappingPresence::TakenByOther:
            return reply; // nothing of ours left to remove
        case MappingPresence::Unknown:
            // A removal names only the port: unless the mapping is shown to be this machine's,
            // it could remove another machine's. Ours, if it is there, ends with its lease.
            reply.kind = KindOf(entry.code) == GatewayReply::Kind::NoAnswer
                             ? GatewayReply::Kind::NoAnswer
                             : GatewayReply::Kind::Refused;
            reply.reason = ReasonOf(entry.code);
            return reply;
        case MappingPresence::Ours:
            break;
        }
        const int code = ::UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype,
                                                  Port(externalPort).c_str(), "TCP", nullptr);
        if (code != UPNPCOMMAND_SUCCESS && code != kNoSuchEntry) {
            reply.kind = KindOf(code);
            reply.reason = ReasonOf(code);
        }
        return reply;
    }

private:
    static std::string Port(std::uint16_t port) { return std::to_string(port); }

    int Add(std::uint16_t externalPort, const std::string& lease) {
        return ::UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype,
                                     Port(externalPort).c_str(), Port(kMappedPort).c_str(),
                                     lanAddress_.c_str(), kMappingDescription, "TCP", nullptr,
                                     lease.c_str());
    }

    int AddAny(const std::string& lease, char (&reserved)[16]) {
        // The library copies the port's text into the buffer, at most 6 bytes.
        return ::UPNP_AddAnyPortMapping(urls_.controlURL, data_.first.servicetype,
                                        Port(kMappedPort).c_str(), Port(kMappedPort).c_str(),
                                        lanAddress_.c_str(), kMappingDescription, "TCP", nullptr,
                                        lease.c_str(), reserved);
    }

    struct PortEntry {
        MappingPresence presence = MappingPresence::Unknown;
        std::string holder; // TakenByOther: the other machine's address when it is a readable one
        int code = UPNPCOMMAND_SUCCESS; // the router's or the library's answer to the lookup
    };

    PortEntry Lookup(std::uint16_t externalPort) {
        PortEntry entry;
        char client[64] = {};
        char port[16] = {};
        char description[96] = {};
        char enabled[8] = {};
        char lease[24] = {};
        entry.code = ::UPNP_GetSpecificPortMappingEntry(urls_.controlURL, data_.first.servicetype,
                                                        Port(externalPort).c_str(), "TCP", nullptr,
                                                        client, port, description, enabled, lease);
        if (entry.code == kNoSuchEntry) {
            entry.presence = MappingPresence::Missing;
            return entry;
        }
        if (entry.code != UPNPCOMMAND_SUCCESS) {
            return entry;
        }
        const std::optional<Ipv4Address> address = ParseIpv4(client);
        // Ours forwards to this program's port: a mapping of another program on this machine
        // (to another port) is not to be replaced or removed.
        if (address && FormatIpv4(*address) == lanAddress_ &&
            std::string_view(port) == Port(kMappedPort)) {
            entry.presence = MappingPresence::Ours;
            return entry;
        }
        entry.presence = MappingPresence::TakenByOther;
        entry.holder = address ? FormatIpv4(*address) : std::string();
        return entry;
    }

    UPNPUrls urls_;
    IGDdatas data_;
    std::string lanAddress_;
};

// Takes `urls` over, also when it gives nullptr.
std::unique_ptr<RouterGateway> GatewayOf(UPNPUrls& urls, const IGDdatas& data,
                                         const char* lanAddress) {
    const std::optional<Ipv4Address> lan = ParseIpv4(lanAddress);
    if (!lan || urls.controlURL == nullptr || urls.controlURL[0] == '\0' ||
        data.first.servicetype[0] == '\0') {
        ::FreeUPNPUrls(&urls);
        return nullptr;
    }
    return std::make_unique<UpnpGateway>(urls, data, FormatIpv4(*lan));
}

} // namespace

std::unique_ptr<RouterGateway> FindUpnpGateway(std::chrono::milliseconds wait) {
    int error = 0;
    UPNPDev* devices = ::upnpDiscover(static_cast<int>(wait.count()), nullptr, nullptr,
                                      UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (devices == nullptr) {
        return nullptr;
    }
    UPNPUrls urls{};
    IGDdatas data{};
    char lanAddress[64] = {};
    const int found = ::UPNP_GetValidIGD(devices, &urls, &data, lanAddress, sizeof lanAddress);
    ::freeUPNPDevlist(devices);
    // 1: connected IGD; 2: an IGD that says it is not connected (its outside address then tells
    // the user); 3: some other UPnP device.
    if (found != 1 && found != 2) {
        if (found != 0) {
            ::FreeUPNPUrls(&urls);
        }
        return nullptr;
    }
    return GatewayOf(urls, data, lanAddress);
}

std::unique_ptr<RouterGateway> UpnpGatewayAt(const std::string& descriptionUrl) {
    UPNPUrls urls{};
    IGDdatas data{};
    char lanAddress[64] = {};
    const int read =
        ::UPNP_GetIGDFromUrl(descriptionUrl.c_str(), &urls, &data, lanAddress, sizeof lanAddress);
    if (read != 1) {
        return nullptr;
    }
    return GatewayOf(urls, data, lanAddress);
}

} // namespace sonorite
