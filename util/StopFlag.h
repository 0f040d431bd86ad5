#pragma once

// A one-way "stop now" raised from any thread. Waits on it end early, and a descriptor lets a
// poll() on a socket end early too.

#include "util/WakeSignal.h"

#include <atomic>
#include <chrono>

namespace sonorite {

class StopFlag {
public:
    void Raise() noexcept;
    bool Raised() const noexcept { return raised_.load(); }
    // Readable for ever once raised.
    int Descriptor() const noexcept { return wake_.Descriptor(); }
    // Sleeps for `duration` or until raised; true when raised.
    bool WaitFor(std::chrono::milliseconds duration) const;

private:
    std::atomic<bool> raised_{false};
    WakeSignal wake_;
};

} // namespace sonorite
