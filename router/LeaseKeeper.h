#pragma once

// Keeps one opening on the home router for as long as a router method runs, on a thread of its
// own: asks for it through its gateway, renews it at half its lease (the gateway asks again when
// the router lost it), retries after a failed renewal, looks for the router anew when renewals
// keep failing, and removes it on Stop(), telling each step to a listener and keeping
// options.record in step with what the router holds. No call blocks its caller beyond Stop()'s
// bound.

#include "router/LeaseGateway.h"
#include "router/PortMappingOptions.h"
#include "router/RouterTask.h"

#include <memory>

namespace sonorite {

class LeaseKeeper {
public:
    // `failure` is told if the work ends in an exception.
    LeaseKeeper(std::unique_ptr<LeaseGateway> gateway, LeaseEndTexts texts,
                RouterTask::Listener listener, const PortMappingOptions& options,
                PortMappingStatus failure);

    void Start(); // only the first call does anything
    // Ends the work, removing the opening when one was made. Returns when that is done, or after
    // options.stopBound with a router that does not answer; either way no listener call is
    // running or follows once it has returned. Callable from any thread but the listener's.
    void Stop();
    // Starts the stop without waiting; Stop() then waits what is left of its bound.
    void RaiseStop();

private:
    RouterTask task_;
};

} // namespace sonorite
