#pragma once

#include <string>

// The system-wide single-instance lock: an abstract Unix socket bound to the lock's name.
// Testing and taking it is one step (the bind), and the kernel releases it when the process
// ends, however it ends. Its scope is the network namespace, the same as the listening port's.
class InstanceLock {
public:
    explicit InstanceLock(std::string name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Outcome {
        Taken,         // this process holds the lock now
        HeldByAnother, // another copy runs
        Failed,        // the lock could not be made at all; Error() tells why
    };
    Outcome TryTake();
    // The system error number of the last Failed outcome.
    int Error() const { return error_; }
    void Release();

private:
    std::string name_;
    int socket_ = -1;
    int error_ = 0;
};
