#pragma once

namespace sonorite {

// A descriptor that poll() sees as readable once Signal() was called, so a blocked wait on
// another thread can be woken (for Cancel, for a finished host lookup, for shutdown).
// Being woken only means "look at the flags again"; the flags themselves carry the state.
class WakeSignal {
public:
    // Throws std::system_error when the system has no descriptor left.
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void Signal() noexcept;
    void Drain() noexcept;
    int Descriptor() const noexcept { return fd_; }

private:
    int fd_;
};

} // namespace sonorite
