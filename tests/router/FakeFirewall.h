#pragma once

// A home router's IPv6 firewall in memory: answers as scripted and records every request.

#include "router/FirewallGateway.h"
#include "tests/router/NoAnswer.h"
#include "util/StopFlag.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonorite::test {

class FakeFirewall {
public:
    // Scripted behaviour; set before Start, or under Lock() later.
    bool answers = true;
    bool firewallEnabled = true;
    bool inboundPinholeAllowed = true;
    std::deque<PinholeGrant> addReplies; // taken one per request; when empty: granted
    bool updateRefused = false;          // UpdatePinhole answers 606 (the pinhole stays)
    GatewayReply deleteReply;            // not done: the pinhole stays

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(lock_); }

    // Open pinholes: number -> address.
    std::map<std::string, std::string> Pinholes() {
        auto lock = Lock();
        return pinholes_;
    }

    // The router forgets every pinhole, as after a restart.
    void Drop() {
        auto lock = Lock();
        pinholes_.clear();
    }

    // The router restarts and answers at another place (a new HTTP port): a firewall found
    // before gets no answer from now on, and every pinhole is gone.
    void Restart() {
        auto lock = Lock();
        ++restarts_;
        pinholes_.clear();
    }

    std::size_t Count(const std::string& request) {
        auto lock = Lock();
        std::size_t count = 0;
        for (const std::string& r : requests_) {
            count += r == request;
        }
        return count;
    }

    std::vector<std::string> Requests() {
        auto lock = Lock();
        return requests_;
    }

    bool WaitForCount(const std::string& request, std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto lock = Lock();
        return changed_.wait_for(lock, limit, [&] {
            std::size_t seen = 0;
            for (const std::string& r : requests_) {
                seen += r == request;
            }
            return seen >= count;
        });
    }

    // A pinhole left by an earlier run.
    void Open(const std::string& id, const std::string& address) {
        auto lock = Lock();
        pinholes_[id] = address;
    }

private:
    friend class FakeFirewallGateway;
    friend class FakeFirewallFinder;

    void Record(const std::string& request) {
        requests_.push_back(request); // with lock_ held
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::map<std::string, std::string> pinholes_;
    int nextId_ = 1;
    int restarts_ = 0;
};

class FakeFirewallGateway : public FirewallGateway {
public:
    FakeFirewallGateway(std::shared_ptr<FakeFirewall> firewall, std::string address)
        : firewall_(std::move(firewall)), address_(std::move(address)) {
        auto lock = firewall_->Lock();
        restarts_ = firewall_->restarts_;
    }

    FirewallStatusReply FirewallStatus() override {
        auto lock = firewall_->Lock();
        firewall_->Record("status");
        if (Gone()) {
            return NoAnswer<FirewallStatusReply>("no answer");
        }
        FirewallStatusReply reply;
        reply.firewallEnabled = firewall_->firewallEnabled;
        reply.inboundPinholeAllowed = firewall_->inboundPinholeAllowed;
        return reply;
    }

    PinholeGrant AddPinhole(std::chrono::seconds lease) override {
        auto lock = firewall_->Lock();
        firewall_->Record("add " + address_ + " " + std::to_string(lease.count()));
        if (Gone()) {
            return NoAnswer<PinholeGrant>("no answer");
        }
        PinholeGrant grant;
        if (!firewall_->addReplies.empty()) {
            grant = firewall_->addReplies.front();
            firewall_->addReplies.pop_front();
            if (grant.kind != GatewayReply::Kind::Done) {
                return grant;
            }
        }
        grant.uniqueId = std::to_string(firewall_->nextId_++);
        firewall_->pinholes_[grant.uniqueId] = address_;
        return grant;
    }

    PinholeRenewal UpdatePinhole(const std::string& id, std::chrono::seconds lease) override {
        auto lock = firewall_->Lock();
        firewall_->Record("update " + id + " " + std::to_string(lease.count()));
        if (Gone()) {
            return NoAnswer<PinholeRenewal>("no answer");
        }
        PinholeRenewal renewal;
        if (firewall_->pinholes_.count(id) == 0) {
            renewal.kind = GatewayReply::Kind::Refused;
            renewal.reason = "704 NoSuchEntry";
            renewal.gone = true;
        } else if (firewall_->updateRefused) {
            renewal.kind = GatewayReply::Kind::Refused;
            renewal.reason = "606 Action not authorized";
        }
        return renewal;
    }

    GatewayReply DeletePinhole(const std::string& id) override {
        auto lock = firewall_->Lock();
        firewall_->Record("delete " + id);
        if (Gone()) {
            return NoAnswer<GatewayReply>("no answer");
        }
        if (firewall_->deleteReply.kind == GatewayReply::Kind::Done) {
            firewall_->pinholes_.erase(id);
        }
        return firewall_->deleteReply;
    }

private:
    // With the firewall's lock held: the router restarted since it was found here.
    bool Gone() const { return firewall_->restarts_ != restarts_; }

    std::shared_ptr<FakeFirewall> firewall_;
    std::string address_;
    int restarts_ = 0;
};

class FakeFirewallFinder : public FirewallFinder {
public:
    explicit FakeFirewallFinder(std::shared_ptr<FakeFirewall> firewall)
        : firewall_(std::move(firewall)) {}

    std::unique_ptr<FirewallGateway> Find(const StopFlag& stop,
                                          const std::string& ownAddress) override {
        {
            auto lock = firewall_->Lock();
            firewall_->Record("find " + ownAddress);
            if (!firewall_->answers || stop.Raised()) {
                return nullptr;
            }
        }
        return std::make_unique<FakeFirewallGateway>(firewall_, ownAddress);
    }

private:
    std::shared_ptr<FakeFirewall> firewall_;
};

inline std::unique_ptr<FirewallFinder> FirewallFinderFor(std::shared_ptr<FakeFirewall> firewall) {
    return std::make_unique<FakeFirewallFinder>(std::move(firewall));
}

} // namespace sonorite::test
