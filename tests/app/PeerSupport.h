#pragma once

// Test peers on loopback addresses of their own, on the window's port.

#include "app/MainForm.h"
#include "transport/NMMSGServ.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

// A peer copy: a message server that records what it receives.
class TestPeer {
public:
    TestPeer(const std::string& address, int port);
    std::vector<std::pair<std::string, std::string>> Received();
    // Waits until the peer holds `count` messages.
    bool WaitFor(size_t count);

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> received_;
    TNMMSGServ server_;
};

// A peer that accepts and never answers until released; a send to it waits.
class SilentPeer {
public:
    SilentPeer(const std::string& address, int port);
    ~SilentPeer();
    bool Accepted() const { return accepted_; }
    void Release();

private:
    int listener_ = -1;
    std::atomic<bool> accepted_{false};
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::thread thread_;
};

// Posts one message to a server on `host` as a peer copy would (a five-second time-out).
void PostTo(const std::string& host, int port, const std::string& from, const std::string& text);

// Fills the window's peer table directly: (name, address) per slot.
void Register(TMainForm& form, const std::vector<std::pair<QString, QString>>& peers);

} // namespace testing_support
