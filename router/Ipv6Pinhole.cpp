#include "router/Ipv6Pinhole.h"

#include "router/PinholeTexts.h"
#include "router/RouterRecord.h"
#include "util/StopFlag.h"

namespace sonorite {
namespace {

namespace texts = pinhole_texts;
using std::chrono::milliseconds;
using std::chrono::seconds;

class PinholeWorker {
public:
    PinholeWorker(const PortMappingOptions& options, const StopFlag& stop, FirewallFinder& finder,
                  std::string address, RouterRecord* record, const RouterTask::Report& report)
        : options_(options), stop_(stop), finder_(finder), address_(std::move(address)),
          record_(record), report_(report) {
        status_.method = "UPnP";
        status_.externalAddress = address_;
    }

    void Run() {
        if (address_.empty()) {
            return Report(PortMappingState::Failed, texts::NoIpv6Address(),
                          PortMappingProblem::NoIpv6Address);
        }
        Report(PortMappingState::Discovering, texts::Discovering());
        gateway_ = finder_.Find(stop_, address_);
        if (stop_.Raised()) {
            return Finish();
        }
        if (!gateway_) {
            return Report(PortMappingState::Failed, texts::NoFirewallService(address_),
                          PortMappingProblem::NoRouter);
        }
        const FirewallStatusReply firewall = gateway_->FirewallStatus();
        if (firewall.kind == GatewayReply::Kind::Done && !firewall.firewallEnabled) {
            // Nothing to open: the address is reachable as it is.
            Report(PortMappingState::Mapped, texts::FirewallOff(address_));
            stop_.WaitFor(std::chrono::hours(24 * 365));
            return Finish();
        }
        if (firewall.kind == GatewayReply::Kind::Done && !firewall.inboundPinholeAllowed) {
            return Report(PortMappingState::Failed, texts::PinholesNotAllowed(address_),
                          PortMappingProblem::PinholesNotAllowed);
        }
        if (stop_.Raised()) {
            return Finish();
        }
        Report(PortMappingState::Mapping, texts::Opening());
        if (!Open()) {
            return;
        }
        if (!stop_.Raised()) {
            Report(PortMappingState::Mapped, texts::Opened(address_));
            KeepRenewing();
        }
        Finish();
    }

private:
    bool Open() {
        const PinholeGrant grant = gateway_->AddPinhole(options_.lease);
        if (grant.kind != GatewayReply::Kind::Done) {
            const bool answered = grant.kind != GatewayReply::Kind::NoAnswer;
            Report(PortMappingState::Failed,
                   answered ? texts::Refused(grant.reason, address_)
                            : texts::NoAnswer(grant.reason, address_),
                   answered ? PortMappingProblem::Refused : PortMappingProblem::NoAnswer);
            return false;
        }
        Opened(grant.uniqueId);
        return true;
    }

    void Opened(const std::string& uniqueId) {
        uniqueId_ = uniqueId;
        if (record_) {
            record_->Add(Opening());
        }
    }

    void Forget() {
        if (record_ && !uniqueId_.empty()) {
            record_->Remove(Opening());
        }
        uniqueId_.clear();
    }

    RouterOpening Opening() const {
        RouterOpening opening;
        opening.kind = RouterOpening::Kind::Pinhole;
        opening.pinholeId = uniqueId_;
        opening.address = address_;
        return opening;
    }

    void KeepRenewing() {
        bool troubled = false;
        milliseconds wait = RenewalWait();
        while (!stop_.WaitFor(wait)) {
            const PinholeRenewal renewal = gateway_->UpdatePinhole(uniqueId_, options_.lease);
            if (stop_.Raised()) {
                return;
            }
            if (renewal.kind == GatewayReply::Kind::Done) {
                if (troubled) {
                    Report(PortMappingState::Mapped, texts::Opened(address_));
                }
                troubled = false;
                wait = RenewalWait();
                continue;
            }
            if (renewal.gone) {
                Forget();
                const PinholeGrant grant = gateway_->AddPinhole(options_.lease);
                if (grant.kind == GatewayReply::Kind::Done) {
                    Opened(grant.uniqueId);
                    Report(PortMappingState::Mapped, texts::Reopened(address_));
                    troubled = false;
                    wait = RenewalWait();
                    continue;
                }
                troubled = true;
                wait = options_.retryInterval;
                Report(
                    PortMappingState::Trouble,
                    texts::RenewalFailed(grant.reason, std::chrono::duration_cast<seconds>(wait)),
                    PortMappingProblem::Refused);
                continue;
            }
            troubled = true;
            wait = options_.retryInterval;
            Report(PortMappingState::Trouble,
                   texts::RenewalFailed(renewal.reason, std::chrono::duration_cast<seconds>(wait)),
                   renewal.kind == GatewayReply::Kind::NoAnswer ? PortMappingProblem::NoAnswer
                                                                : PortMappingProblem::Refused);
        }
    }

    milliseconds RenewalWait() const {
        const milliseconds half = std::max<milliseconds>(options_.lease / 2, seconds(1));
        return std::min(half, options_.checkInterval);
    }

    void Finish() {
        if (uniqueId_.empty()) {
            return Report(PortMappingState::Stopped, texts::NothingOpened());
        }
        Report(PortMappingState::Removing, texts::Closing());
        const GatewayReply reply = gateway_->DeletePinhole(uniqueId_);
        if (reply.kind == GatewayReply::Kind::Done) {
            Forget();
            Report(PortMappingState::Stopped, texts::Closed());
        } else {
            Report(PortMappingState::Stopped, texts::CloseFailed(reply.reason),
                   PortMappingProblem::RemovalFailed);
        }
    }

    void Report(PortMappingState state, std::u16string text,
                PortMappingProblem problem = PortMappingProblem::None) {
        status_.state = state;
        status_.problem = problem;
        status_.text = std::move(text);
        report_(status_);
    }

    const PortMappingOptions& options_;
    const StopFlag& stop_;
    FirewallFinder& finder_;
    const std::string address_;
    RouterRecord* record_;
    const RouterTask::Report& report_;
    std::unique_ptr<FirewallGateway> gateway_;
    PortMappingStatus status_;
    std::string uniqueId_;
};

PortMappingStatus CrashStatus(const std::string& address) {
    PortMappingStatus status;
    status.state = PortMappingState::Failed;
    status.problem = PortMappingProblem::NoAnswer;
    status.method = "UPnP";
    status.externalAddress = address;
    status.text = pinhole_texts::NoAnswer("", address);
    return status;
}

} // namespace

Ipv6Pinhole::Ipv6Pinhole(std::unique_ptr<FirewallFinder> finder, std::string ownAddress,
                         Listener listener, PortMappingOptions options,
                         std::shared_ptr<RouterRecord> record)
    : task_(
          [finder = std::shared_ptr<FirewallFinder>(std::move(finder)), address = ownAddress,
           options, record](const StopFlag& stop, const RouterTask::Report& report) {
              PinholeWorker(options, stop, *finder, address, record.get(), report).Run();
          },
          std::move(listener), options.stopBound, CrashStatus(ownAddress)) {}

void Ipv6Pinhole::Start() {
    task_.Start();
}

void Ipv6Pinhole::Stop() {
    task_.Stop();
}

} // namespace sonorite
