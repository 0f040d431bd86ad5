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

    // True when this process now holds the lock; false when another process holds it.
    bool TryTake();
    void Release();

private:
    std::string name_;
    int socket_ = -1;
};
