#include "router/UpnpGateway.h"

#include "router/ExternalAddress.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <string>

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

    MappingGrant AddMapping(std::chrono::seconds lease) override {
        MappingGrant grant;
        // Some routers let a request replace another machine's mapping; never take it over.
        std::string holder;
        if (Lookup(holder) == MappingPresence::TakenByOther) {
            grant.kind = GatewayReply::Kind::Conflict;
            grant.reason = holder;
            return grant;
        }
        int code = Add(std::to_string(lease.count()));
        grant.lease = lease;
        if (code == kOnlyPermanentLeasesSupported) {
            code = Add("0");
            grant.lease = std::chrono::seconds(0);
        }
        if (code == UPNPCOMMAND_SUCCESS) {
            return grant;
        }
        grant.kind = KindOf(code);
        if (grant.kind == GatewayReply::Kind::Conflict) {
            Lookup(holder);
            grant.reason = holder;
        } else {
            grant.reason = ReasonOf(code);
        }
        return grant;
    }

    MappingPresence CheckMapping() override {
        std::string holder;
        return Lookup(holder);
    }

    GatewayReply DeleteMapping() override {
        GatewayReply reply;
        std::string holder;
        const MappingPresence presence = Lookup(holder);
        if (presence == MappingPresence::Missing || presence == MappingPresence::TakenByOther) {
            return reply; // nothing of ours left to remove
        }
        const int code = ::UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype,
                                                  Port().c_str(), "TCP", nullptr);
        if (code != UPNPCOMMAND_SUCCESS && code != kNoSuchEntry) {
            reply.kind = KindOf(code);
            reply.reason = ReasonOf(code);
        }
        return reply;
    }

private:
    static std::string Port() { return std::to_string(kMappedPort); }

    int Add(const std::string& lease) {
        return ::UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, Port().c_str(),
                                     Port().c_str(), lanAddress_.c_str(), kMappingDescription,
                                     "TCP", nullptr, lease.c_str());
    }

    // `holder`: the other machine's address when it is a readable one.
    MappingPresence Lookup(std::string& holder) {
        char client[64] = {};
        char port[16] = {};
        char description[96] = {};
        char enabled[8] = {};
        char lease[24] = {};
        const int code = ::UPNP_GetSpecificPortMappingEntry(
            urls_.controlURL, data_.first.servicetype, Port().c_str(), "TCP", nullptr, client, port,
            description, enabled, lease);
        if (code == kNoSuchEntry) {
            return MappingPresence::Missing;
        }
        if (code != UPNPCOMMAND_SUCCESS) {
            return MappingPresence::Unknown;
        }
        const std::optional<Ipv4Address> address = ParseIpv4(client);
        if (address && FormatIpv4(*address) == lanAddress_) {
            return MappingPresence::Ours;
        }
        holder = address ? FormatIpv4(*address) : std::string();
        return MappingPresence::TakenByOther;
    }

    UPNPUrls urls_;
    IGDdatas data_;
    std::string lanAddress_;
};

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
    const std::optional<Ipv4Address> lan = ParseIpv4(lanAddress);
    if (!lan || urls.controlURL == nullptr || urls.controlURL[0] == '\0') {
        ::FreeUPNPUrls(&urls);
        return nullptr;
    }
    return std::make_unique<UpnpGateway>(urls, data, FormatIpv4(*lan));
}

} // namespace sonorite
