#pragma once

// A conversation with the home router that lasts as long as the program wants it: runs a body
// on a thread of its own, passes its status reports on, and stops within a bound even when the
// router does not answer. What the IPv6 pinhole and the leftovers' clean-up run on.

#include "router/PortMappingStatus.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace sonorite {

class StopFlag;

class RouterTask {
public:
    // Runs on the task's thread, one call at a time; must return quickly.
    using Listener = std::function<void(const PortMappingStatus&)>;
    using Report = std::function<void(const PortMappingStatus&)>;
    // Watches `stop` and returns soon after it is raised (a last removal may still run).
    using Body = std::function<void(const StopFlag& stop, const Report& report)>;

    // `failure` is reported if the body throws.
    RouterTask(Body body, Listener listener, std::chrono::milliseconds stopBound,
               PortMappingStatus failure);
    ~RouterTask(); // stops as Stop() does
    RouterTask(const RouterTask&) = delete;
    RouterTask& operator=(const RouterTask&) = delete;

    void Start(); // only the first call does anything
    // Raises the stop and waits for the body for at most the bound, counted from when the stop
    // was first raised; afterwards no listener call is running or follows. Callable from any
    // thread but the listener's.
    void Stop();
    // Raises the stop and returns: several tasks stopped together share one bound.
    void RaiseStop();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

} // namespace sonorite
