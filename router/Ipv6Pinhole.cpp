#include "router/Ipv6Pinhole.h"

#include "router/PinholeTexts.h"
#include "util/StopFlag.h"

namespace sonorite {
namespace {

namespace texts = pinhole_texts;
using std::chrono::seconds;

// TCP 6711 let in to the own IPv6 address by the router's UPnP IPv6 firewall.
class PinholeGateway : public LeaseGateway {
public:
    PinholeGateway(std::unique_ptr<FirewallFinder> finder, std::string address,
                   const PortMappingOptions& options)
        : finder_(std::move(finder)), address_(std::move(address)), options_(options) {}

    LeaseAnswer Open(const StopFlag& stop, LeaseStatus& status) override {
        status.Fields().method = "UPnP";
        status.Fields().externalAddress = address_;
        if (address_.empty()) {
            return LeaseAnswer::Failed(PortMappingProblem::NoIpv6Address, texts::NoIpv6Address());
        }
        status.Say(PortMappingState::Discovering, texts::Discovering());
        gateway_ = finder_->Find(stop, address_);
        if (stop.Raised()) {
            return LeaseAnswer::Stopped();
        }
        if (!gateway_) {
            return LeaseAnswer::Failed(PortMappingProblem::NoRouter,
                                       texts::NoFirewallService(address_));
        }
        const FirewallStatusReply firewall = gateway_->FirewallStatus();
        if (firewall.kind == GatewayReply::Kind::Done && !firewall.firewallEnabled) {
            // Nothing to open: the address is reachable as it is.
            status.Say(PortMappingState::Mapped, texts::FirewallOff(address_));
            stop.WaitFor(std::chrono::hours(24 * 365));
            return LeaseAnswer::Stopped();
        }
        if (firewall.kind == GatewayReply::Kind::Done && !firewall.inboundPinholeAllowed) {
            return LeaseAnswer::Failed(PortMappingProblem::PinholesNotAllowed,
                                       texts::PinholesNotAllowed(address_));
        }
        if (stop.Raised()) {
            return LeaseAnswer::Stopped();
        }
        status.Say(PortMappingState::Mapping, texts::Opening());
        const PinholeGrant grant = gateway_->AddPinhole(options_.lease);
        if (grant.kind != GatewayReply::Kind::Done) {
            const bool answered = grant.kind != GatewayReply::Kind::NoAnswer;
            return answered ? LeaseAnswer::Failed(PortMappingProblem::Refused,
                                                  texts::Refused(grant.reason, address_))
                            : LeaseAnswer::Failed(PortMappingProblem::NoAnswer,
                                                  texts::NoAnswer(grant.reason, address_));
        }
        uniqueId_ = grant.uniqueId;
        return LeaseAnswer::Kept(options_.lease, texts::Opened(address_));
    }

    LeaseAnswer Renew(const StopFlag& stop, LeaseStatus&) override {
        const PinholeRenewal renewal = gateway_->UpdatePinhole(uniqueId_, options_.lease);
        if (stop.Raised()) {
            return LeaseAnswer::Stopped();
        }
        if (renewal.kind == GatewayReply::Kind::Done) {
            return LeaseAnswer::Kept(options_.lease, texts::Opened(address_));
        }
        if (!renewal.gone) {
            return Trouble(renewal.kind == GatewayReply::Kind::NoAnswer
                               ? PortMappingProblem::NoAnswer
                               : PortMappingProblem::Refused,
                           renewal.reason);
        }
        uniqueId_.clear(); // the router lost it: a new one, under a new name
        const PinholeGrant grant = gateway_->AddPinhole(options_.lease);
        if (grant.kind != GatewayReply::Kind::Done) {
            return Trouble(PortMappingProblem::Refused, grant.reason);
        }
        uniqueId_ = grant.uniqueId;
        return LeaseAnswer::Changed(options_.lease, texts::Reopened(address_));
    }

    // Renew() then renews the pinhole there, or adds it again where the router lost it.
    bool FindAgain(const StopFlag& stop, LeaseStatus&) override {
        std::unique_ptr<FirewallGateway> found = finder_->Find(stop, address_);
        if (!found || stop.Raised()) {
            return false;
        }
        gateway_ = std::move(found);
        return true;
    }

    GatewayReply Remove() override {
        const GatewayReply reply = gateway_->DeletePinhole(uniqueId_);
        if (reply.kind == GatewayReply::Kind::Done) {
            uniqueId_.clear();
        }
        return reply;
    }

    std::optional<RouterOpening> Held() const override {
        if (uniqueId_.empty()) {
            return std::nullopt;
        }
        RouterOpening opening;
        opening.kind = RouterOpening::Kind::Pinhole;
        opening.pinholeId = uniqueId_;
        opening.address = address_;
        return opening;
    }

private:
    LeaseAnswer Trouble(PortMappingProblem problem, const std::string& reason) const {
        return LeaseAnswer::Failed(
            problem, texts::RenewalFailed(
                         reason, std::chrono::duration_cast<seconds>(options_.retryInterval)));
    }

    const std::unique_ptr<FirewallFinder> finder_;
    const std::string address_;
    const PortMappingOptions options_;
    std::unique_ptr<FirewallGateway> gateway_;
    std::string uniqueId_; // the router's name for the pinhole while it holds it
};

PortMappingStatus CrashStatus(const std::string& address) {
    PortMappingStatus status;
    status.state = PortMappingState::Failed;
    status.problem = PortMappingProblem::NoAnswer;
    status.method = "UPnP";
    status.externalAddress = address;
    status.text = texts::NoAnswer("", address);
    return status;
}

} // namespace

Ipv6Pinhole::Ipv6Pinhole(std::unique_ptr<FirewallFinder> finder, std::string ownAddress,
                         Listener listener, PortMappingOptions options)
    : keeper_(std::make_unique<PinholeGateway>(std::move(finder), ownAddress, options),
              {texts::NothingOpened, texts::Closing, texts::Closed, texts::CloseFailed},
              std::move(listener), options, CrashStatus(ownAddress)) {}

void Ipv6Pinhole::Start() {
    keeper_.Start();
}

void Ipv6Pinhole::RaiseStop() {
    keeper_.RaiseStop();
}

void Ipv6Pinhole::Stop() {
    keeper_.Stop();
}

} // namespace sonorite
