#include "router/PortMapping.h"

#include "router/ExternalAddress.h"
#include "router/PortMappingTexts.h"
#include "util/StopFlag.h"

namespace sonorite {
namespace {

namespace texts = port_mapping_texts;
using std::chrono::seconds;

// TCP 6711 outside forwarded to this machine by UPnP IGD or NAT-PMP, or another outside port
// where the router will not forward 6711; only with an outside address the internet reaches.
class MappingGateway : public LeaseGateway {
public:
    MappingGateway(std::unique_ptr<GatewayFinder> finder, const PortMappingOptions& options)
        : finder_(std::move(finder)), options_(options) {}

    LeaseAnswer Open(const StopFlag& stop, LeaseStatus& status) override {
        status.Say(PortMappingState::Discovering, texts::Discovering());
        gateway_ = finder_->Find(stop);
        if (stop.Raised()) {
            return LeaseAnswer::Stopped();
        }
        if (!gateway_) {
            return Fail(PortMappingProblem::NoRouter, texts::NoRouter());
        }
        PortMappingStatus& fields = status.Fields();
        fields.method = gateway_->Method();
        fields.lanAddress = gateway_->LanAddress();
        if (std::optional<LeaseAnswer> failure = ReadExternalAddress(fields)) {
            return *failure;
        }
        if (stop.Raised()) {
            return LeaseAnswer::Stopped();
        }
        status.Say(PortMappingState::Mapping, texts::Mapping(fields.method));
        MappingGrant grant = gateway_->AddMapping(kMappedPort, options_.lease);
        std::string whyNot6711;
        if (grant.kind == GatewayReply::Kind::Refused ||
            grant.kind == GatewayReply::Kind::Conflict) {
            // A shared IPv4 address forwards only its own set of ports; any of them will do.
            const MappingGrant other = gateway_->AddAnyMapping(options_.lease);
            if (other.kind == GatewayReply::Kind::Done) {
                whyNot6711 = grant.kind == GatewayReply::Kind::Conflict
                                 ? "6711 -> " + (grant.reason.empty() ? "?" : grant.reason)
                                 : grant.reason;
                grant = other;
            }
        }
        if (grant.kind != GatewayReply::Kind::Done) {
            return Fail(ProblemOf(grant.kind), RefusalText(grant));
        }
        mappedPort_ = grant.externalPort;
        fields.externalPort = grant.externalPort;
        return LeaseAnswer::Kept(grant.lease, MappedText(fields, whyNot6711));
    }

    // Asking again for the mapping renews it, and puts it back where the router dropped it.
    LeaseAnswer Renew(const StopFlag& stop, LeaseStatus& status) override {
        const MappingPresence presence = gateway_->CheckMapping(*mappedPort_);
        if (stop.Raised()) {
            return LeaseAnswer::Stopped();
        }
        const MappingGrant grant = gateway_->AddMapping(*mappedPort_, options_.lease);
        if (grant.kind != GatewayReply::Kind::Done) {
            return LeaseAnswer::Failed(
                ProblemOf(grant.kind),
                grant.kind == GatewayReply::Kind::Conflict
                    ? texts::PortTaken(grant.reason)
                    : texts::RenewalFailed(grant.reason, std::chrono::duration_cast<seconds>(
                                                             options_.retryInterval)));
        }
        PortMappingStatus& fields = status.Fields();
        const bool moved = FollowExternalAddress(fields);
        if (presence == MappingPresence::Missing || presence == MappingPresence::TakenByOther) {
            return LeaseAnswer::Changed(
                grant.lease, *mappedPort_ == kMappedPort
                                 ? texts::Restored(fields.method, fields.externalAddress)
                                 : texts::RestoredOtherPort(fields.method, fields.externalAddress,
                                                            *mappedPort_));
        }
        const std::u16string text = MappedText(fields, "");
        return moved ? LeaseAnswer::Changed(grant.lease, text)
                     : LeaseAnswer::Kept(grant.lease, text);
    }

    // Renew() then asks the router found here for the port this machine had, and puts the
    // mapping back where it is missing.
    bool FindAgain(const StopFlag& stop, LeaseStatus& status) override {
        std::unique_ptr<RouterGateway> found = finder_->Find(stop);
        if (!found || stop.Raised()) {
            return false;
        }
        gateway_ = std::move(found);
        status.Fields().method = gateway_->Method();
        status.Fields().lanAddress = gateway_->LanAddress();
        return true;
    }

    GatewayReply Remove() override {
        const GatewayReply reply = gateway_->DeleteMapping(*mappedPort_);
        if (reply.kind == GatewayReply::Kind::Done) {
            mappedPort_.reset();
        }
        return reply;
    }

    std::optional<RouterOpening> Held() const override {
        if (!mappedPort_) {
            return std::nullopt;
        }
        RouterOpening opening;
        opening.kind = RouterOpening::Kind::Mapping;
        opening.method = gateway_->Method();
        opening.port = *mappedPort_;
        opening.address = gateway_->LanAddress();
        return opening;
    }

private:
    static std::u16string MappedText(const PortMappingStatus& fields,
                                     const std::string& whyNot6711) {
        return fields.externalPort == kMappedPort
                   ? texts::Mapped(fields.method, fields.externalAddress)
                   : texts::MappedOtherPort(fields.method, fields.externalAddress,
                                            fields.externalPort, whyNot6711);
    }

    // Checked before mapping: a mapping behind another NAT opens nothing to the internet.
    std::optional<LeaseAnswer> ReadExternalAddress(PortMappingStatus& fields) const {
        const ExternalAddressReply reply = gateway_->ExternalAddress();
        if (reply.kind != GatewayReply::Kind::Done) {
            return Fail(PortMappingProblem::NoExternalAddress,
                        texts::NoExternalAddress(reply.reason));
        }
        const std::optional<Ipv4Address> address = ParseIpv4(reply.address);
        if (!address) {
            return Fail(PortMappingProblem::NoExternalAddress,
                        texts::NoExternalAddress("not an IPv4 address"));
        }
        fields.externalAddress = FormatIpv4(*address);
        switch (ClassifyExternalAddress(*address)) {
        case ExternalReach::Internet:
            return std::nullopt;
        case ExternalReach::BehindAnotherNat:
            return Fail(PortMappingProblem::BehindAnotherNat,
                        texts::BehindAnotherNat(fields.externalAddress));
        case ExternalReach::Unusable:
            break;
        }
        return Fail(PortMappingProblem::UnusableExternalAddress,
                    texts::UnusableExternalAddress(fields.externalAddress));
    }

    // A router that reconnects may come back with a new outside address; peers need it.
    bool FollowExternalAddress(PortMappingStatus& fields) const {
        const ExternalAddressReply reply = gateway_->ExternalAddress();
        if (reply.kind != GatewayReply::Kind::Done) {
            return false;
        }
        const std::optional<Ipv4Address> address = ParseIpv4(reply.address);
        if (!address || ClassifyExternalAddress(*address) != ExternalReach::Internet ||
            FormatIpv4(*address) == fields.externalAddress) {
            return false;
        }
        fields.externalAddress = FormatIpv4(*address);
        return true;
    }

    LeaseAnswer Fail(PortMappingProblem problem, std::u16string text) const {
        // Where the IPv4 side cannot be opened, IPv6 often can (shared IPv4 lines).
        const bool ipv4Unusable = problem == PortMappingProblem::NoRouter ||
                                  problem == PortMappingProblem::NoExternalAddress ||
                                  problem == PortMappingProblem::BehindAnotherNat ||
                                  problem == PortMappingProblem::UnusableExternalAddress;
        if (ipv4Unusable && options_.hasGlobalIpv6 && options_.hasGlobalIpv6()) {
            text += texts::SuggestIpv6();
        }
        return LeaseAnswer::Failed(problem, std::move(text));
    }

    static PortMappingProblem ProblemOf(GatewayReply::Kind kind) {
        switch (kind) {
        case GatewayReply::Kind::Refused:
            return PortMappingProblem::Refused;
        case GatewayReply::Kind::Conflict:
            return PortMappingProblem::PortTaken;
        case GatewayReply::Kind::NoAnswer:
        case GatewayReply::Kind::Done:
            break;
        }
        return PortMappingProblem::NoAnswer;
    }

    static std::u16string RefusalText(const GatewayReply& reply) {
        switch (reply.kind) {
        case GatewayReply::Kind::Refused:
            return texts::Refused(reply.reason);
        case GatewayReply::Kind::Conflict:
            return texts::PortTaken(reply.reason);
        case GatewayReply::Kind::NoAnswer:
        case GatewayReply::Kind::Done:
            break;
        }
        return texts::NoAnswer(reply.reason);
    }

    const std::unique_ptr<GatewayFinder> finder_;
    const PortMappingOptions options_;
    std::unique_ptr<RouterGateway> gateway_;
    std::optional<std::uint16_t> mappedPort_; // the outside port while the router holds it
};

PortMappingStatus CrashStatus() {
    PortMappingStatus status;
    status.state = PortMappingState::Failed;
    status.problem = PortMappingProblem::NoAnswer;
    status.text = texts::NoAnswer("");
    return status;
}

} // namespace

PortMapping::PortMapping(std::unique_ptr<GatewayFinder> finder, Listener listener,
                         PortMappingOptions options)
    : keeper_(std::make_unique<MappingGateway>(std::move(finder), options),
              {texts::NothingMapped, texts::Removing, texts::Removed, texts::RemovalFailed},
              std::move(listener), options, CrashStatus()) {}

PortMapping::~PortMapping() {
    Stop();
}

void PortMapping::Start() {
    keeper_.Start();
}

void PortMapping::RaiseStop() {
    keeper_.RaiseStop();
}

void PortMapping::Stop() {
    keeper_.Stop();
}

} // namespace sonorite
