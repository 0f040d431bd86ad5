#pragma once

// A home router in memory for the mapping lifecycle: answers as scripted, records every request,
// and can hang like a router that never answers.

#include "router/RouterGateway.h"
#include "tests/router/NoAnswer.h"
#include "util/StopFlag.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonorite::test {

class FakeRouter {
public:
    enum class Hang {
        No,
        UntilStop,    // like a wait the program can end
        UntilRelease, // like a library call that cannot be interrupted
    };

    // Scripted behaviour; set before Start, or under Lock() later.
    bool answers = true;
    std::string method = "UPnP";
    std::string lanAddress = "192.168.1.20";
    ExternalAddressReply external = [] {
        ExternalAddressReply reply;
        reply.address = "198.51.100.7";
        return reply;
    }();
    std::deque<MappingGrant> addReplies; // taken one per request; when empty: granted as asked
    // AddAnyMapping: the port the router chooses, or nothing (refused, as by an IGDv1 router).
    std::optional<std::uint16_t> anyPort;
    GatewayReply deleteReply;
    Hang findHang = Hang::No;
    Hang addHang = Hang::No;
    Hang deleteHang = Hang::No;

    // What the router holds and was asked.
    bool mapped = false;
    std::vector<std::string> requests;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(lock_); }

    bool Mapped() {
        auto lock = Lock();
        return mapped;
    }

    // The router forgets the mapping, as after a restart.
    void Drop() {
        auto lock = Lock();
        mapped = false;
    }

    // This machine gets another LAN address (DHCP). The router, in secure mode, refuses to map
    // for an address other than the asker's: for the old one from now on.
    void MoveThisMachine(std::string newLanAddress) {
        auto lock = Lock();
        lanAddress = std::move(newLanAddress);
    }

    // The router restarts and answers at another place (a new HTTP port): a gateway found before
    // gets no answer from now on, the mapping is gone, and this machine has `newLanAddress` on
    // the router's side.
    void Restart(std::string newLanAddress) {
        auto lock = Lock();
        ++restarts_;
        mapped = false;
        lanAddress = std::move(newLanAddress);
    }

    void Release() {
        auto lock = Lock();
        released_ = true;
        changed_.notify_all();
    }

    std::size_t Count(const std::string& request) {
        auto lock = Lock();
        std::size_t count = 0;
        for (const std::string& r : requests) {
            count += r == request;
        }
        return count;
    }

    bool WaitForCount(const std::string& request, std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto lock = Lock();
        return changed_.wait_for(lock, limit, [&] {
            std::size_t seen = 0;
            for (const std::string& r : requests) {
                seen += r == request;
            }
            return seen >= count;
        });
    }

private:
    friend class FakeGateway;
    friend class FakeFinder;

    void Record(const std::string& request) {
        auto lock = Lock();
        requests.push_back(request);
        changed_.notify_all();
    }

    void Wait(Hang hang, const StopFlag& stop) {
        if (hang == Hang::UntilStop) {
            stop.WaitFor(std::chrono::hours(1));
        } else if (hang == Hang::UntilRelease) {
            auto lock = Lock();
            changed_.wait(lock, [this] { return released_; });
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    int restarts_ = 0;
};

class FakeGateway : public RouterGateway {
public:
    FakeGateway(std::shared_ptr<FakeRouter> router, const StopFlag& stop)
        : router_(std::move(router)), stop_(stop) {
        auto lock = router_->Lock();
        method_ = router_->method;
        lanAddress_ = router_->lanAddress;
        restarts_ = router_->restarts_;
    }

    std::string Method() const override { return method_; }
    std::string LanAddress() const override { return lanAddress_; }

    ExternalAddressReply ExternalAddress() override {
        router_->Record("external");
        auto lock = router_->Lock();
        if (Gone()) {
            return NoAnswer<ExternalAddressReply>();
        }
        return router_->external;
    }

    MappingGrant AddMapping(std::uint16_t externalPort, std::chrono::seconds lease) override {
        router_->Record("add " + PortWord(externalPort) + std::to_string(lease.count()));
        router_->Wait(router_->addHang, stop_);
        auto lock = router_->Lock();
        if (Gone()) {
            return NoAnswer<MappingGrant>();
        }
        MappingGrant grant;
        grant.lease = lease;
        grant.externalPort = externalPort;
        if (lanAddress_ != router_->lanAddress) {
            grant.kind = GatewayReply::Kind::Refused;
            grant.reason = "606 Action not authorized";
            return grant;
        }
        if (!router_->addReplies.empty()) {
            grant = router_->addReplies.front();
            grant.externalPort = externalPort;
            router_->addReplies.pop_front();
        }
        if (grant.kind == GatewayReply::Kind::Done) {
            router_->mapped = true;
        }
        return grant;
    }

    MappingGrant AddAnyMapping(std::chrono::seconds lease) override {
        router_->Record("addany " + std::to_string(lease.count()));
        auto lock = router_->Lock();
        if (Gone()) {
            return NoAnswer<MappingGrant>();
        }
        MappingGrant grant;
        grant.lease = lease;
        if (!router_->anyPort) {
            grant.kind = GatewayReply::Kind::Refused;
            grant.reason = "401 Invalid Action";
            return grant;
        }
        grant.externalPort = *router_->anyPort;
        router_->mapped = true;
        return grant;
    }

    MappingPresence CheckMapping(std::uint16_t) override {
        router_->Record("check");
        auto lock = router_->Lock();
        if (Gone()) {
            return MappingPresence::Unknown;
        }
        return router_->mapped ? MappingPresence::Ours : MappingPresence::Missing;
    }

    GatewayReply DeleteMapping(std::uint16_t externalPort) override {
        router_->Record("delete" + (externalPort == kMappedPort
                                        ? std::string()
                                        : " " + std::to_string(externalPort)));
        FakeRouter::Hang hang = FakeRouter::Hang::No;
        {
            auto lock = router_->Lock();
            hang = router_->deleteHang;
        }
        router_->Wait(hang, stop_);
        auto lock = router_->Lock();
        if (Gone()) {
            return NoAnswer<GatewayReply>();
        }
        if (router_->deleteReply.kind == GatewayReply::Kind::Done) {
            router_->mapped = false;
        }
        return router_->deleteReply;
    }

private:
    static std::string PortWord(std::uint16_t port) {
        return port == kMappedPort ? std::string() : std::to_string(port) + " ";
    }

    // With the router's lock held: the router restarted since it was found here.
    bool Gone() const { return router_->restarts_ != restarts_; }

    std::shared_ptr<FakeRouter> router_;
    const StopFlag& stop_;
    std::string method_;
    std::string lanAddress_;
    int restarts_ = 0;
};

class FakeFinder : public GatewayFinder {
public:
    explicit FakeFinder(std::shared_ptr<FakeRouter> router) : router_(std::move(router)) {}

    std::unique_ptr<RouterGateway> Find(const StopFlag& stop) override {
        router_->Record("find");
        router_->Wait(router_->findHang, stop);
        {
            auto lock = router_->Lock();
            if (!router_->answers || stop.Raised()) {
                return nullptr;
            }
        }
        return std::make_unique<FakeGateway>(router_, stop);
    }

private:
    std::shared_ptr<FakeRouter> router_;
};

inline std::unique_ptr<GatewayFinder> FinderFor(std::shared_ptr<FakeRouter> router) {
    return std::make_unique<FakeFinder>(std::move(router));
}

} // namespace sonorite::test
