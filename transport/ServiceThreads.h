#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace sonorite {

struct ServiceThreadSettings {
    // Threads that wait for a job at one time; a further one whose job ended ends at once.
    std::size_t MaxWaiting = 4;
    // How long a thread waits for its next job before it ends.
    std::chrono::milliseconds IdleTime{2000};
};

// Threads for a server's services. Each job runs on one thread from its start to its end, and
// jobs run side by side: a job never waits for another. A thread whose job ended waits a bounded
// time for the next one (starting a thread costs more than a message exchange on loopback), then
// ends; only a few wait at a time, so a burst leaves few threads behind.
//
// Lifecycle of a thread: started by Run when no thread waits -> runs its job -> waits for the
// next job (at most IdleTime; at once ends instead when MaxWaiting others wait) -> runs the job
// handed to it, or ends -> joined by the owner's JoinEnded (the threadEnded notification says
// when) or by Shutdown. Shutdown wakes every waiting thread, lets each run the job already handed
// to it, and joins them all; it also waits for running jobs, so whoever owns the jobs makes them
// end first.
class ServiceThreads {
public:
    using Settings = ServiceThreadSettings;

    // `threadEnded` runs on a thread that ended while the pool goes on, so that its owner can call
    // JoinEnded soon; it must not call into the pool.
    explicit ServiceThreads(Settings settings = {}, std::function<void()> threadEnded = nullptr);
    ~ServiceThreads();
    ServiceThreads(const ServiceThreads&) = delete;
    ServiceThreads& operator=(const ServiceThreads&) = delete;

    // Runs `job` on a waiting thread, or on a new one. Throws std::system_error when no thread can
    // be started and std::logic_error after Shutdown; the job is not run then. An exception out of
    // a job ends that job only.
    void Run(std::function<void()> job);
    // Joins the threads that have ended.
    void JoinEnded();
    void Shutdown();

    // Threads not yet ended: running a job or waiting for one.
    std::size_t Threads() const;
    std::size_t Waiting() const;

private:
    using Workers = std::list<std::thread>;

    void Loop(Workers::iterator self, std::function<void()> job);
    static void RunGuarded(const std::function<void()>& job);

    const Settings settings_;
    const std::function<void()> threadEnded_;

    mutable std::mutex lock_;
    std::condition_variable jobHandedOver_;
    std::condition_variable aThreadEnded_;
    // The handles of threads not yet ended. An ending thread moves its own entry (the node, so the
    // handle stays where it is) to ended_, where a joining thread finds it.
    Workers alive_;
    Workers ended_;
    std::size_t waiting_ = 0;
    // Jobs handed to waiting threads, not yet taken; never more than waiting_.
    std::deque<std::function<void()>> handedOver_;
    bool ending_ = false;
};

} // namespace sonorite
