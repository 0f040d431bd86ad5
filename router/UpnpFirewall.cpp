// The IPv6 firewall of a UPnP IGDv2 router (WANIPv6FirewallControl): found by an SSDP search
// over IPv6, then asked with SOAP calls that leave from the own address.

#include "router/FirewallGateway.h"
#include "router/SoapCall.h"
#include "util/StopFlag.h"

#include <algorithm>
#include <chrono>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnperrors.h>
#include <optional>

namespace sonorite {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kCallLimit{5000};
constexpr int kNoSuchEntry = 704;

std::string ReasonOf(const SoapAnswer& answer) {
    if (answer.httpStatus == 0) {
        return "no answer";
    }
    if (answer.errorCode == 0) {
        return "HTTP " + std::to_string(answer.httpStatus);
    }
    const char* name = ::strupnperror(answer.errorCode);
    return std::to_string(answer.errorCode) +
           (name != nullptr ? std::string(" ") + name : std::string());
}

template <typename Reply> Reply Failure(const SoapAnswer& answer) {
    Reply reply;
    reply.kind = answer.httpStatus == 0 || answer.errorCode == 0 ? GatewayReply::Kind::NoAnswer
                                                                 : GatewayReply::Kind::Refused;
    reply.reason = ReasonOf(answer);
    return reply;
}

bool Succeeded(const SoapAnswer& answer) {
    return answer.httpStatus == 200 && answer.errorCode == 0;
}

class UpnpFirewall : public FirewallGateway {
public:
    UpnpFirewall(SoapUrl control, std::string serviceType, std::string ownAddress,
                 const StopFlag& stop)
        : control_(std::move(control)), serviceType_(std::move(serviceType)),
          ownAddress_(std::move(ownAddress)), stop_(stop) {}

    FirewallStatusReply FirewallStatus() override {
        const SoapAnswer answer = Call("GetFirewallStatus", {});
        if (!Succeeded(answer)) {
            return Failure<FirewallStatusReply>(answer);
        }
        // What cannot be read counts as the closed side: a firewall that is on and lets no
        // pinhole in.
        const auto flag = [&answer](const char* name) -> std::optional<bool> {
            const auto value = answer.values.find(name);
            return value == answer.values.end() ? std::nullopt : ParseUpnpBoolean(value->second);
        };
        FirewallStatusReply reply;
        reply.firewallEnabled = flag("FirewallEnabled").value_or(true);
        reply.inboundPinholeAllowed = flag("InboundPinholeAllowed").value_or(false);
        return reply;
    }

    PinholeGrant AddPinhole(std::chrono::seconds lease) override {
        const SoapAnswer answer = Call("AddPinhole", {{"RemoteHost", ""},
                                                      {"RemotePort", "0"},
                                                      {"InternalClient", ownAddress_},
                                                      {"InternalPort", std::to_string(kMappedPort)},
                                                      {"Protocol", "6"},
                                                      {"LeaseTime", Lease(lease)}});
        if (!Succeeded(answer)) {
            return Failure<PinholeGrant>(answer);
        }
        PinholeGrant grant;
        const auto id = answer.values.find("UniqueID");
        if (id == answer.values.end() || id->second.empty() || id->second.size() > 16 ||
            id->second.find_first_not_of("0123456789") != std::string::npos) {
            grant.kind = GatewayReply::Kind::NoAnswer;
            grant.reason = "no pinhole number in the answer";
            return grant;
        }
        grant.uniqueId = id->second;
        return grant;
    }

    PinholeRenewal UpdatePinhole(const std::string& uniqueId, std::chrono::seconds lease) override {
        const SoapAnswer answer =
            Call("UpdatePinhole", {{"UniqueID", uniqueId}, {"NewLeaseTime", Lease(lease)}});
        if (Succeeded(answer)) {
            return {};
        }
        PinholeRenewal renewal = Failure<PinholeRenewal>(answer);
        renewal.gone = answer.errorCode == kNoSuchEntry;
        return renewal;
    }

    GatewayReply DeletePinhole(const std::string& uniqueId) override {
        // Asked after the stop was raised: this one answer is still worth its bounded wait.
        const SoapAnswer answer = Call("DeletePinhole", {{"UniqueID", uniqueId}}, neverStop_);
        if (Succeeded(answer) || answer.errorCode == kNoSuchEntry) {
            return {};
        }
        return Failure<GatewayReply>(answer);
    }

private:
    static std::string Lease(std::chrono::seconds lease) {
        // The service takes 1 to 86400 seconds.
        return std::to_string(std::clamp<long long>(lease.count(), 1, 86400));
    }

    SoapAnswer Call(const std::string& action,
                    const std::vector<std::pair<std::string, std::string>>& arguments) {
        return Call(action, arguments, stop_);
    }

    SoapAnswer Call(const std::string& action,
                    const std::vector<std::pair<std::string, std::string>>& arguments,
                    const StopFlag& stop) {
        return CallSoapAction(control_, serviceType_, action, arguments, ownAddress_, stop,
                              kCallLimit);
    }

    const SoapUrl control_;
    const std::string serviceType_;
    const std::string ownAddress_;
    const StopFlag& stop_;
    const StopFlag neverStop_;
};

class SystemFirewallFinder : public FirewallFinder {
public:
    std::unique_ptr<FirewallGateway> Find(const StopFlag& stop,
                                          const std::string& ownAddress) override {
        int error = 0;
        // ff02::c, link-local scope; the library cannot be interrupted sooner than the wait.
        UPNPDev* devices =
            ::upnpDiscover(2000, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 1, 2, &error);
        if (devices == nullptr || stop.Raised()) {
            ::freeUPNPDevlist(devices);
            return nullptr;
        }
        UPNPUrls urls{};
        IGDdatas data{};
        char lanAddress[64] = {};
        const int found = ::UPNP_GetValidIGD(devices, &urls, &data, lanAddress, sizeof lanAddress);
        ::freeUPNPDevlist(devices);
        if (found == 0) {
            return nullptr;
        }
        std::optional<SoapUrl> control;
        if (urls.controlURL_6FC != nullptr) {
            control = ParseSoapUrl(urls.controlURL_6FC);
        }
        const std::string serviceType = data.IPv6FC.servicetype;
        ::FreeUPNPUrls(&urls);
        if (!control || serviceType.empty() || stop.Raised()) {
            return nullptr;
        }
        return std::make_unique<UpnpFirewall>(*control, serviceType, ownAddress, stop);
    }
};

} // namespace

std::unique_ptr<FirewallFinder> MakeSystemFirewallFinder() {
    return std::make_unique<SystemFirewallFinder>();
}

} // namespace sonorite
