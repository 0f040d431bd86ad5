#include "router/RouterTask.h"

#include "util/StopFlag.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace sonorite {

// The worker keeps its own reference, so a worker left running after Stop()'s bound still
// finds all of it alive.
struct RouterTask::Shared {
    StopFlag stop; // declared before the body, which may keep what it found with it
    Body body;
    std::chrono::milliseconds stopBound;
    PortMappingStatus failure;

    std::mutex listenerLock;
    Listener listener;

    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    std::optional<std::chrono::steady_clock::time_point> stopRaisedAt; // under doneLock
};

RouterTask::RouterTask(Body body, Listener listener, std::chrono::milliseconds stopBound,
                       PortMappingStatus failure)
    : shared_(std::make_shared<Shared>()) {
    shared_->body = std::move(body);
    shared_->listener = std::move(listener);
    shared_->stopBound = stopBound;
    shared_->failure = std::move(failure);
}

RouterTask::~RouterTask() {
    Stop();
}

void RouterTask::Start() {
    if (worker_.joinable() || shared_->stop.Raised()) {
        return;
    }
    worker_ = std::thread([shared = shared_] {
        const Report report = [&shared](const PortMappingStatus& status) {
            std::lock_guard<std::mutex> lock(shared->listenerLock);
            if (shared->listener) {
                try {
                    shared->listener(status);
                } catch (...) {
                    // The listener's own failure must not end the task or the program.
                }
            }
        };
        try {
            shared->body(shared->stop, report);
        } catch (...) {
            report(shared->failure);
        }
        std::lock_guard<std::mutex> lock(shared->doneLock);
        shared->done = true;
        shared->doneChanged.notify_all();
    });
}

void RouterTask::RaiseStop() {
    {
        std::lock_guard<std::mutex> lock(shared_->doneLock);
        if (!shared_->stopRaisedAt) {
            shared_->stopRaisedAt = std::chrono::steady_clock::now();
        }
    }
    shared_->stop.Raise();
}

void RouterTask::Stop() {
    RaiseStop();
    if (!worker_.joinable()) {
        return;
    }
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(shared_->doneLock);
        done = shared_->doneChanged.wait_until(lock, *shared_->stopRaisedAt + shared_->stopBound,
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
