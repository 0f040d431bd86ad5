#include "router/LeaseKeeper.h"

#include "util/StopFlag.h"

#include <algorithm>

namespace sonorite {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Outcome = LeaseAnswer::Outcome;

// Renewals in a row the router leaves unanswered or refuses before it is looked for anew. A
// router that restarted may answer at another place (a UPnP router often picks a new HTTP port),
// and when this machine's LAN address changed, a router refuses renewals for the old one: asking
// as before would fail for good.
constexpr int kFailuresBeforeSearch = 2;

// One run of the keeper on its thread.
class Keeping {
public:
    Keeping(LeaseGateway& gateway, const LeaseEndTexts& texts, const PortMappingOptions& options,
            const StopFlag& stop, const RouterTask::Report& report)
        : gateway_(gateway), texts_(texts), options_(options), stop_(stop), status_(report) {}

    void Run() {
        const LeaseAnswer answer = gateway_.Open(stop_, status_);
        Record();
        if (answer.outcome == Outcome::Failed) {
            return status_.Say(PortMappingState::Failed, answer.text, answer.problem);
        }
        if (answer.outcome != Outcome::Stopped && !stop_.Raised()) {
            status_.Say(PortMappingState::Mapped, answer.text);
            KeepRenewing(answer.lease);
        }
        Finish();
    }

private:
    void KeepRenewing(seconds lease) {
        bool failing = false;
        milliseconds wait = RenewalWait(lease);
        while (!stop_.WaitFor(wait)) {
            const LeaseAnswer answer = Renewal();
            if (stop_.Raised()) {
                return;
            }
            if (answer.outcome == Outcome::Failed) {
                failing = true;
                wait = options_.retryInterval;
                status_.Say(PortMappingState::Trouble, answer.text, answer.problem);
                continue;
            }
            if (failing || answer.outcome == Outcome::Changed) {
                status_.Say(PortMappingState::Mapped, answer.text);
            }
            failing = false;
            wait = RenewalWait(answer.lease);
        }
    }

    // One renewal; once enough of them failed, a search for the router and the renewal where it
    // answers now. Each step is recorded before the stop is looked at: what was asked for again
    // is removed too.
    LeaseAnswer Renewal() {
        const LeaseAnswer answer = gateway_.Renew(stop_, status_);
        Record();
        // Not when another machine holds the port: a search changes nothing about that.
        const bool failed =
            answer.outcome == Outcome::Failed && (answer.problem == PortMappingProblem::NoAnswer ||
                                                  answer.problem == PortMappingProblem::Refused);
        failures_ = failed ? failures_ + 1 : 0;
        if (failures_ < kFailuresBeforeSearch || stop_.Raised()) {
            return answer;
        }
        failures_ = 0;
        const bool found = gateway_.FindAgain(stop_, status_);
        Record();
        if (!found || stop_.Raised()) {
            return answer;
        }
        const LeaseAnswer again = gateway_.Renew(stop_, status_);
        Record();
        return again;
    }

    // Half the lease, so one lost renewal still leaves time for another; at most checkInterval,
    // which also finds an opening the router lost before its lease ended.
    milliseconds RenewalWait(seconds lease) const {
        if (lease.count() <= 0) {
            return options_.checkInterval;
        }
        const milliseconds half = std::max<milliseconds>(lease / 2, seconds(1));
        return std::min(half, options_.checkInterval);
    }

    void Finish() {
        if (!held_) {
            return status_.Say(PortMappingState::Stopped, texts_.nothingHeld());
        }
        status_.Say(PortMappingState::Removing, texts_.removing());
        const GatewayReply reply = gateway_.Remove();
        Record();
        if (reply.kind == GatewayReply::Kind::Done) {
            status_.Say(PortMappingState::Stopped, texts_.removed());
        } else {
            status_.Say(PortMappingState::Stopped, texts_.removalFailed(reply.reason),
                        PortMappingProblem::RemovalFailed);
        }
    }

    // Keeps the record in step with what the router holds for this machine.
    void Record() {
        const std::optional<RouterOpening> now = gateway_.Held();
        if (now == held_) {
            return;
        }
        if (options_.record && held_) {
            options_.record->Remove(*held_);
        }
        if (options_.record && now) {
            options_.record->Add(*now);
        }
        held_ = now;
    }

    LeaseGateway& gateway_;
    const LeaseEndTexts& texts_;
    const PortMappingOptions& options_;
    const StopFlag& stop_;
    LeaseStatus status_;
    std::optional<RouterOpening> held_;
    int failures_ = 0; // renewals in a row the router left unanswered or refused
};

} // namespace

LeaseKeeper::LeaseKeeper(std::unique_ptr<LeaseGateway> gateway, LeaseEndTexts texts,
                         RouterTask::Listener listener, const PortMappingOptions& options,
                         PortMappingStatus failure)
    : task_(
          [gateway = std::shared_ptr<LeaseGateway>(std::move(gateway)), texts,
           options](const StopFlag& stop, const RouterTask::Report& report) {
              Keeping(*gateway, texts, options, stop, report).Run();
          },
          std::move(listener), options.stopBound, std::move(failure)) {}

void LeaseKeeper::Start() {
    task_.Start();
}

void LeaseKeeper::Stop() {
    task_.Stop();
}

void LeaseKeeper::RaiseStop() {
    task_.RaiseStop();
}

} // namespace sonorite
