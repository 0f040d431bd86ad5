/*
 * Closes the router openings that an earlier run recorded and did not remove, and holds new router
 * searches back until that is over. RemoveLeftovers runs on the worker of a RouterTask, works from
 * a snapshot of the record and strikes entries as they are dealt with. The flag finished_ ties the
 * two sides together: the worker raises it at its end, Stop() raises it too, and the finders made
 * by AfterLeftovers wait on it. When something was left, Start() must be called, or waiters sit
 * until Stop(), their own stop or their limit.
 */
#include "router/RouterLeftovers.h"

#include "router/RouterRecord.h"
#include "util/StopFlag.h"

#include <map>
#include <string>

namespace sonorite {
namespace {

void RemoveLeftovers(RouterRecord& record, GatewayFinder* gateways, FirewallFinder* firewalls,
                     const StopFlag& stop) {
    // LeftBehind() returns a copy, so record.Remove() below can change the record while this list
    // is walked.
    const std::vector<RouterOpening> left = record.LeftBehind();
    bool anyMapping = false;
    for (const RouterOpening& opening : left) {
        anyMapping = anyMapping || opening.kind == RouterOpening::Kind::Mapping;
    }
    if (anyMapping && gateways) {
        if (std::unique_ptr<RouterGateway> gateway = gateways->Find(stop)) {
            for (const RouterOpening& opening : left) {
                // Only what this router gave to this machine: a mapping recorded on another
                // network waits for that network.
                if (stop.Raised() || opening.kind != RouterOpening::Kind::Mapping ||
                    opening.method != gateway->Method() ||
                    opening.address != gateway->LanAddress()) {
                    continue;
                }
                // An entry goes only on Done. After Refused, Conflict or NoAnswer it stays in the
                // record, and the next start tries it again.
                if (gateway->DeleteMapping(opening.port).kind == GatewayReply::Kind::Done) {
                    record.Remove(opening);
                }
            }
        }
    }
    if (!firewalls) {
        return;
    }
    // A pinhole ends with its lease (an hour; a day at the most) whether or not it is removed, so
    // it is asked for once and then forgotten: an address this machine no longer has, or a silent
    // router, must not cost every later start a search. One search serves every pinhole of an
    // address.
    std::map<std::string, std::unique_ptr<FirewallGateway>> firewallOf;
    for (const RouterOpening& opening : left) {
        if (stop.Raised()) {
            return; // not asked yet: the next start asks
        }
        if (opening.kind != RouterOpening::Kind::Pinhole) {
            continue;
        }
        // try_emplace puts in a null pointer for a new address, and `first` tells that the search
        // is still due. A search that found nothing leaves the null there, so three pinholes on
        // one silent address cost one search, not three.
        auto [found, first] = firewallOf.try_emplace(opening.address);
        if (first) {
            found->second = firewalls->Find(stop, opening.address);
        }
        if (found->second) {
            found->second->DeletePinhole(opening.pinholeId);
        }
        // A stop raised during the search or the delete leaves it open whether the router was
        // asked, so the entry stays for the next start.
        if (!stop.Raised()) {
            record.Remove(opening);
        }
    }
}

template <typename Finder> class WaitingFinderBase {
public:
    WaitingFinderBase(std::shared_ptr<RouterLeftovers> leftovers, std::unique_ptr<Finder> finder,
                      std::chrono::milliseconds limit)
        : leftovers_(std::move(leftovers)), finder_(std::move(finder)), limit_(limit) {}

protected:
    void Wait(const StopFlag& stop) const {
        if (leftovers_) {
            leftovers_->WaitUntilDone(stop, limit_);
        }
    }
    std::shared_ptr<RouterLeftovers> leftovers_;
    std::unique_ptr<Finder> finder_;
    std::chrono::milliseconds limit_;
};

class WaitingGatewayFinder : public GatewayFinder, WaitingFinderBase<GatewayFinder> {
public:
    using WaitingFinderBase::WaitingFinderBase;
    std::unique_ptr<RouterGateway> Find(const StopFlag& stop) override {
        Wait(stop);
        // A wait that ran into its limit does not cancel the search; only a raised stop does.
        return stop.Raised() ? nullptr : finder_->Find(stop);
    }
};

class WaitingFirewallFinder : public FirewallFinder, WaitingFinderBase<FirewallFinder> {
public:
    using WaitingFinderBase::WaitingFinderBase;
    std::unique_ptr<FirewallGateway> Find(const StopFlag& stop,
                                          const std::string& ownAddress) override {
        Wait(stop);
        return stop.Raised() ? nullptr : finder_->Find(stop, ownAddress);
    }
};

} // namespace

RouterLeftovers::RouterLeftovers(std::shared_ptr<RouterRecord> record,
                                 std::function<std::unique_ptr<GatewayFinder>()> gateways,
                                 std::function<std::unique_ptr<FirewallFinder>()> firewalls,
                                 std::chrono::milliseconds stopBound)
    : finished_(std::make_shared<StopFlag>()) {
    // With no record or an empty one no task is made and the flag is up from the start, so waits
    // return at once.
    if (!record || record->LeftBehind().empty()) {
        finished_->Raise();
        return;
    }
    // The body holds shared pointers and copies, not this object: RouterTask detaches a worker
    // that outlasts its bound, and that worker may still run after the destructor.
    task_ = std::make_unique<RouterTask>(
        [record, gateways, firewalls, finished = finished_](const StopFlag& stop,
                                                            const RouterTask::Report&) {
            // Raises the flag on a normal return and on an exception alike. Declared before the
            // finders, it is destroyed after them, so they are gone when the waiters go on.
            struct RaiseAtEnd {
                std::shared_ptr<StopFlag> flag;
                ~RaiseAtEnd() { flag->Raise(); }
            } raiseAtEnd{finished};
            const std::unique_ptr<GatewayFinder> gatewayFinder = gateways ? gateways() : nullptr;
            const std::unique_ptr<FirewallFinder> firewallFinder =
                firewalls ? firewalls() : nullptr;
            RemoveLeftovers(*record, gatewayFinder.get(), firewallFinder.get(), stop);
        },
        nullptr, stopBound, PortMappingStatus{});
}

RouterLeftovers::~RouterLeftovers() {
    Stop();
}

void RouterLeftovers::Start() {
    if (task_) {
        task_->Start();
    }
}

void RouterLeftovers::RaiseStop() {
    if (task_) {
        task_->RaiseStop();
    }
}

void RouterLeftovers::Stop() {
    if (task_) {
        task_->Stop();
    }
    finished_->Raise(); // whoever still waits goes on
}

void RouterLeftovers::WaitUntilDone(const StopFlag& stop, std::chrono::milliseconds limit) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    const std::chrono::milliseconds step(50);
    // The wait is on finished_ alone, so the caller's stop and the deadline are looked at between
    // steps and noticed up to about 50 ms late.
    while (!finished_->Raised() && !stop.Raised() && Clock::now() < deadline) {
        finished_->WaitFor(step);
    }
}

std::unique_ptr<GatewayFinder> AfterLeftovers(std::shared_ptr<RouterLeftovers> leftovers,
                                              std::unique_ptr<GatewayFinder> finder,
                                              std::chrono::milliseconds limit) {
    return std::make_unique<WaitingGatewayFinder>(std::move(leftovers), std::move(finder), limit);
}

std::unique_ptr<FirewallFinder> AfterLeftovers(std::shared_ptr<RouterLeftovers> leftovers,
                                               std::unique_ptr<FirewallFinder> finder,
                                               std::chrono::milliseconds limit) {
    return std::make_unique<WaitingFirewallFinder>(std::move(leftovers), std::move(finder), limit);
}

} // namespace sonorite
