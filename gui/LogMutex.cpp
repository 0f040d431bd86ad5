#include "gui/LogMutex.h"

void LogMutex::Release() {
    if (holds_ > 0) {
        --holds_;
    }
    // A rendering may itself be interrupted by a new hold (it cannot today, but a nested event
    // loop could): stop draining as soon as the log is held again.
    while (holds_ == 0 && !waiting_.empty()) {
        auto rendering = std::move(waiting_.front());
        waiting_.pop_front();
        rendering();
    }
}

void LogMutex::RunOrQueue(std::function<void()> rendering) {
    if (holds_ > 0 || !waiting_.empty()) {
        waiting_.push_back(std::move(rendering));
        return;
    }
    rendering();
}
