/*
 * Posts queued batches from one background thread, trying each batch's destinations in turn
 * through a single client. Submit adds a batch under the mutex and wakes the thread, which takes
 * it off the queue and posts without holding the lock. Shutdown sets stopping_, which the thread
 * checks before each destination, and keeps cancelling until finished_ is set.
 */
#include "app/MessageSender.h"

#include "transport/NMMsg.h"

#include <chrono>

namespace sonorite {

// thread_ is declared last in the class, so the mutex, queue and flags exist before Run() touches
// them.
MessageSender::MessageSender(std::unique_ptr<TNMMsg> client)
    : client_(std::move(client)), thread_([this] { Run(); }) {}

MessageSender::~MessageSender() {
    Shutdown();
}

void MessageSender::Submit(PostBatch batch) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(batch));
    }
    wake_.notify_one();
}

void MessageSender::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        // The destructor after an explicit Shutdown() ends here, the thread being joined already.
        if (stopping_ && !thread_.joinable()) {
            return;
        }
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_one();
    // A cancel that lands just before the next post starts is cleared by that post's connect, so
    // keep cancelling until the thread has gone.
    {
        std::unique_lock lock(mutex_);
        while (!finished_) {
            lock.unlock();
            client_->Cancel();
            lock.lock();
            finishedChanged_.wait_for(lock, std::chrono::milliseconds(20),
                                      [this] { return finished_; });
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MessageSender::Run() {
    RunBatches();
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedChanged_.notify_all();
}

void MessageSender::RunBatches() {
    for (;;) {
        PostBatch batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            batch = std::move(queue_.front());
            queue_.pop_front();
        }
        // Texts is indexed by host, so three hosts need three texts. Stopping midway returns
        // without OnDone.
        for (size_t i = 0; i < batch.Hosts.size(); ++i) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
            }
            bool delivered = false;
            try {
                client_->Host = batch.Hosts[i];
                client_->FromName = batch.FromName;
                client_->PostText(batch.Texts[i]);
                delivered = true;
            } catch (...) {
                // Every failure of a destination is reported as its outcome, nothing more.
            }
            // Outside the try: an exception from a callback would leave the thread function and
            // end the process.
            if (batch.OnOutcome) {
                batch.OnOutcome(i, delivered);
            }
        }
        if (batch.OnDone) {
            batch.OnDone();
        }
    }
}

} // namespace sonorite
