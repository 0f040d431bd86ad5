#include "router/PortMapping.h"

#include "router/ExternalAddress.h"
#include "router/PortMappingTexts.h"
#include "router/RouterRecord.h"
#include "util/StopFlag.h"

#include <condition_variable>
#include <mutex>

namespace sonorite {

namespace texts = port_mapping_texts;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Everything the worker uses. The worker keeps its own reference, so a worker left running
// after Stop()'s bound still finds it alive.
struct PortMapping::Shared {
    Shared(std::unique_ptr<GatewayFinder> finder, Listener listener, PortMappingOptions options)
        : options(options), finder(std::move(finder)), listener(std::move(listener)) {}

    const PortMappingOptions options;
    StopFlag stop; // declared before anything found with it, which may keep a reference
    std::unique_ptr<GatewayFinder> finder;

    std::mutex listenerLock;
    Listener listener;

    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
};

namespace {

class Worker {
public:
    Worker(const PortMappingOptions& options, const StopFlag& stop, GatewayFinder& finder,
           std::function<void(const PortMappingStatus&)> report)
        : options_(options), stop_(stop), finder_(finder), report_(std::move(report)) {}

    void Run() {
        Report(PortMappingState::Discovering, texts::Discovering());
        gateway_ = finder_.Find(stop_);
        if (stop_.Raised()) {
            return Finish();
        }
        if (!gateway_) {
            return Fail(PortMappingProblem::NoRouter, texts::NoRouter());
        }
        status_.method = gateway_->Method();
        status_.lanAddress = gateway_->LanAddress();
        if (!ReadExternalAddress()) {
            return;
        }
        if (stop_.Raised()) {
            return Finish();
        }
        Report(PortMappingState::Mapping, texts::Mapping(status_.method));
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
        Granted(grant.externalPort);
        if (!stop_.Raised()) {
            Report(PortMappingState::Mapped, MappedText(whyNot6711));
            KeepRenewing(grant);
        }
        Finish();
    }

private:
    const std::string& External() const { return status_.externalAddress; }

    std::u16string MappedText(const std::string& whyNot6711) const {
        return status_.externalPort == kMappedPort
                   ? texts::Mapped(status_.method, External())
                   : texts::MappedOtherPort(status_.method, External(), status_.externalPort,
                                            whyNot6711);
    }

    RouterOpening Opening() const {
        RouterOpening opening;
        opening.kind = RouterOpening::Kind::Mapping;
        opening.method = status_.method;
        opening.port = status_.externalPort;
        opening.address = status_.lanAddress;
        return opening;
    }

    void Granted(std::uint16_t externalPort) {
        if (mapped_ && externalPort == status_.externalPort) {
            return;
        }
        Removed();
        status_.externalPort = externalPort;
        mapped_ = true;
        if (options_.record) {
            options_.record->Add(Opening());
        }
    }

    void Removed() {
        if (mapped_ && options_.record) {
            options_.record->Remove(Opening());
        }
        mapped_ = false;
    }

    // Checked before mapping: a mapping behind another NAT opens nothing to the internet.
    bool ReadExternalAddress() {
        const ExternalAddressReply reply = gateway_->ExternalAddress();
        if (reply.kind != GatewayReply::Kind::Done) {
            Fail(PortMappingProblem::NoExternalAddress, texts::NoExternalAddress(reply.reason));
            return false;
        }
        const std::optional<Ipv4Address> address = ParseIpv4(reply.address);
        if (!address) {
            Fail(PortMappingProblem::NoExternalAddress,
                 texts::NoExternalAddress("not an IPv4 address"));
            return false;
        }
        status_.externalAddress = FormatIpv4(*address);
        switch (ClassifyExternalAddress(*address)) {
        case ExternalReach::Internet:
            return true;
        case ExternalReach::BehindAnotherNat:
            Fail(PortMappingProblem::BehindAnotherNat, texts::BehindAnotherNat(External()));
            return false;
        case ExternalReach::Unusable:
            Fail(PortMappingProblem::UnusableExternalAddress,
                 texts::UnusableExternalAddress(External()));
            return false;
        }
        return false;
    }

    void KeepRenewing(MappingGrant grant) {
        bool troubled = false;
        milliseconds wait = RenewalWait(grant);
        while (!stop_.WaitFor(wait)) {
            const MappingPresence presence = gateway_->CheckMapping(status_.externalPort);
            if (stop_.Raised()) {
                return;
            }
            grant = gateway_->AddMapping(status_.externalPort, options_.lease);
            if (stop_.Raised()) {
                return;
            }
            if (grant.kind != GatewayReply::Kind::Done) {
                troubled = true;
                wait = options_.retryInterval;
                const std::u16string text =
                    grant.kind == GatewayReply::Kind::Conflict
                        ? texts::PortTaken(grant.reason)
                        : texts::RenewalFailed(grant.reason,
                                               std::chrono::duration_cast<seconds>(wait));
                Report(PortMappingState::Trouble, text, ProblemOf(grant.kind));
                continue;
            }
            const bool moved = FollowExternalAddress();
            if (presence == MappingPresence::Missing || presence == MappingPresence::TakenByOther) {
                Report(PortMappingState::Mapped,
                       status_.externalPort == kMappedPort
                           ? texts::Restored(status_.method, External())
                           : texts::RestoredOtherPort(status_.method, External(),
                                                      status_.externalPort));
            } else if (troubled || moved) {
                Report(PortMappingState::Mapped, MappedText(""));
            }
            troubled = false;
            wait = RenewalWait(grant);
        }
    }

    // A router that reconnects may come back with a new outside address; peers need it.
    bool FollowExternalAddress() {
        const ExternalAddressReply reply = gateway_->ExternalAddress();
        if (reply.kind != GatewayReply::Kind::Done) {
            return false;
        }
        const std::optional<Ipv4Address> address = ParseIpv4(reply.address);
        if (!address || ClassifyExternalAddress(*address) != ExternalReach::Internet ||
            FormatIpv4(*address) == External()) {
            return false;
        }
        status_.externalAddress = FormatIpv4(*address);
        return true;
    }

    milliseconds RenewalWait(const MappingGrant& grant) const {
        if (grant.lease.count() <= 0) {
            return options_.checkInterval;
        }
        const milliseconds half = std::max<milliseconds>(grant.lease / 2, seconds(1));
        return std::min(half, options_.checkInterval);
    }

    void Finish() {
        if (!mapped_) {
            return Report(PortMappingState::Stopped, texts::NothingMapped());
        }
        Report(PortMappingState::Removing, texts::Removing());
        const GatewayReply reply = gateway_->DeleteMapping(status_.externalPort);
        if (reply.kind == GatewayReply::Kind::Done) {
            Removed();
            Report(PortMappingState::Stopped, texts::Removed());
        } else {
            Report(PortMappingState::Stopped, texts::RemovalFailed(reply.reason),
                   PortMappingProblem::RemovalFailed);
        }
    }

    void Fail(PortMappingProblem problem, std::u16string text) {
        // Where the IPv4 side cannot be opened, IPv6 often can (shared IPv4 lines).
        const bool ipv4Unusable = problem == PortMappingProblem::NoRouter ||
                                  problem == PortMappingProblem::NoExternalAddress ||
                                  problem == PortMappingProblem::BehindAnotherNat ||
                                  problem == PortMappingProblem::UnusableExternalAddress;
        if (ipv4Unusable && options_.hasGlobalIpv6 && options_.hasGlobalIpv6()) {
            text += texts::SuggestIpv6();
        }
        Report(PortMappingState::Failed, std::move(text), problem);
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

    void Report(PortMappingState state, std::u16string text,
                PortMappingProblem problem = PortMappingProblem::None) {
        status_.state = state;
        status_.problem = problem;
        status_.text = std::move(text);
        report_(status_);
    }

    const PortMappingOptions& options_;
    const StopFlag& stop_;
    GatewayFinder& finder_;
    std::function<void(const PortMappingStatus&)> report_;
    std::unique_ptr<RouterGateway> gateway_;
    PortMappingStatus status_;
    bool mapped_ = false;
};

} // namespace

PortMapping::PortMapping(std::unique_ptr<GatewayFinder> finder, Listener listener,
                         PortMappingOptions options)
    : shared_(std::make_shared<Shared>(std::move(finder), std::move(listener), options)) {}

PortMapping::~PortMapping() {
    Stop();
}

void PortMapping::Start() {
    if (worker_.joinable() || shared_->stop.Raised()) {
        return;
    }
    worker_ = std::thread([shared = shared_] {
        const auto report = [&shared](const PortMappingStatus& status) {
            std::lock_guard<std::mutex> lock(shared->listenerLock);
            if (shared->listener) {
                try {
                    shared->listener(status);
                } catch (...) {
                    // The listener's own failure must not end the mapping or the program.
                }
            }
        };
        try {
            Worker(shared->options, shared->stop, *shared->finder, report).Run();
        } catch (...) {
            PortMappingStatus status;
            status.state = PortMappingState::Failed;
            status.problem = PortMappingProblem::NoAnswer;
            status.text = port_mapping_texts::NoAnswer("");
            report(status);
        }
        std::lock_guard<std::mutex> lock(shared->doneLock);
        shared->done = true;
        shared->doneChanged.notify_all();
    });
}

void PortMapping::Stop() {
    shared_->stop.Raise();
    if (!worker_.joinable()) {
        return;
    }
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(shared_->doneLock);
        done = shared_->doneChanged.wait_for(lock, shared_->options.stopBound,
                                             [this] { return shared_->done; });
    }
    if (done) {
        worker_.join();
        return;
    }
    // A router call that does not return in time: the worker ends on its own later, silently.
    {
        std::lock_guard<std::mutex> lock(shared_->listenerLock);
        shared_->listener = nullptr;
    }
    worker_.detach();
}

} // namespace sonorite
