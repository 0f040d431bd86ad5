#pragma once

#include <deque>
#include <functional>

// The hold that log commands (copy, save, font size, colours) keep on the log for their whole
// duration, dialogs included. The log lives on the GUI thread only, so this is not a system
// mutex: a rendering that arrives while the hold is taken waits in arrival order and runs right
// after the release. Nothing ever blocks, so nothing can deadlock.
class LogMutex {
public:
    void Acquire() { ++holds_; }
    void Release();
    bool IsHeld() const { return holds_ > 0; }

    // Runs the rendering now, or queues it until the hold is released.
    void RunOrQueue(std::function<void()> rendering);

private:
    int holds_ = 0;
    std::deque<std::function<void()>> waiting_;
};

// Takes the hold for one scope; released on every way out.
class LogMutexHold {
public:
    explicit LogMutexHold(LogMutex& mutex) : mutex_(mutex) { mutex_.Acquire(); }
    ~LogMutexHold() { mutex_.Release(); }
    LogMutexHold(const LogMutexHold&) = delete;
    LogMutexHold& operator=(const LogMutexHold&) = delete;

private:
    LogMutex& mutex_;
};
