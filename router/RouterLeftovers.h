#pragma once

// Removes what an earlier run left open on a router (see RouterRecord) on a thread of its own at
// start-up. The router methods wait for it before they ask anything, so an old removal never
// undoes a new opening.

#include "router/FirewallGateway.h"
#include "router/RouterGateway.h"
#include "router/RouterTask.h"

#include <chrono>
#include <functional>
#include <memory>

namespace sonorite {

class RouterRecord;

class RouterLeftovers {
public:
    RouterLeftovers(std::shared_ptr<RouterRecord> record,
                    std::function<std::unique_ptr<GatewayFinder>()> gateways,
                    std::function<std::unique_ptr<FirewallFinder>()> firewalls,
                    std::chrono::milliseconds stopBound = std::chrono::seconds(3));
    ~RouterLeftovers();
    RouterLeftovers(const RouterLeftovers&) = delete;
    RouterLeftovers& operator=(const RouterLeftovers&) = delete;

    void Start(); // does nothing when nothing was left
    void Stop();
    // Starts the stop and returns: the bound of a later Stop() counts from here.
    void RaiseStop();
    // Blocks the calling thread (a router method's own) until the removal is over, `stop` is
    // raised or `limit` has passed.
    void WaitUntilDone(const StopFlag& stop, std::chrono::milliseconds limit) const;

private:
    // Raised once the removal is over or stopped: waits on it end at once.
    std::shared_ptr<StopFlag> finished_;
    std::unique_ptr<RouterTask> task_;
};

// Finders that first wait for the leftovers to go (at most `limit`).
std::unique_ptr<GatewayFinder> AfterLeftovers(std::shared_ptr<RouterLeftovers> leftovers,
                                              std::unique_ptr<GatewayFinder> finder,
                                              std::chrono::milliseconds limit);
std::unique_ptr<FirewallFinder> AfterLeftovers(std::shared_ptr<RouterLeftovers> leftovers,
                                               std::unique_ptr<FirewallFinder> finder,
                                               std::chrono::milliseconds limit);

} // namespace sonorite
