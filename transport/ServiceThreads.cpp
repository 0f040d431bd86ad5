#include "transport/ServiceThreads.h"

#include <stdexcept>

namespace sonorite {

ServiceThreads::ServiceThreads(Settings settings, std::function<void()> threadEnded)
    : settings_(settings), threadEnded_(std::move(threadEnded)) {}

ServiceThreads::~ServiceThreads() {
    Shutdown();
}

void ServiceThreads::Run(std::function<void()> job) {
    bool handedOver = false;
    {
        std::lock_guard hold(lock_);
        if (ending_) {
            throw std::logic_error("service threads are shut down");
        }
        if (waiting_ > handedOver_.size()) {
            handedOver_.push_back(std::move(job));
            handedOver = true;
        } else {
            alive_.emplace_back();
            // Under the lock, so the new thread cannot move its entry before its handle is in it.
            try {
                alive_.back() = std::thread(&ServiceThreads::Loop, this, std::prev(alive_.end()),
                                            std::move(job));
            } catch (...) {
                alive_.pop_back();
                throw;
            }
        }
    }
    // Outside the lock, so that the woken thread does not at once wait for it.
    if (handedOver) {
        jobHandedOver_.notify_one();
    }
}

void ServiceThreads::JoinEnded() {
    Workers ended;
    {
        std::lock_guard hold(lock_);
        ended.swap(ended_);
    }
    for (std::thread& thread : ended) {
        thread.join();
    }
}

void ServiceThreads::Shutdown() {
    {
        std::unique_lock hold(lock_);
        ending_ = true;
        jobHandedOver_.notify_all();
        aThreadEnded_.wait(hold, [this] { return alive_.empty(); });
    }
    JoinEnded();
}

std::size_t ServiceThreads::Threads() const {
    std::lock_guard hold(lock_);
    return alive_.size();
}

std::size_t ServiceThreads::Waiting() const {
    std::lock_guard hold(lock_);
    return waiting_;
}

void ServiceThreads::RunGuarded(const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        // A job reports its own failures; one that escapes must not end the process.
    }
}

void ServiceThreads::Loop(Workers::iterator self, std::function<void()> job) {
    std::unique_lock hold(lock_, std::defer_lock);
    for (;;) {
        RunGuarded(job);
        job = nullptr;
        hold.lock();
        if (ending_ || waiting_ >= settings_.MaxWaiting) {
            break;
        }
        ++waiting_;
        jobHandedOver_.wait_for(hold, settings_.IdleTime,
                                [this] { return !handedOver_.empty() || ending_; });
        --waiting_;
        // Whoever stops waiting takes a job if one is there: each was handed over counting on a
        // waiting thread, so none is left behind, not even at shutdown.
        if (handedOver_.empty()) {
            break;
        }
        job = std::move(handedOver_.front());
        handedOver_.pop_front();
        hold.unlock();
    }
    ended_.splice(ended_.end(), alive_, self);
    const bool poolGoesOn = !ending_;
    hold.unlock();
    // Shutdown joins this thread only after it has returned from here, so the pool is still whole.
    aThreadEnded_.notify_all();
    if (poolGoesOn && threadEnded_) {
        threadEnded_();
    }
}

} // namespace sonorite
