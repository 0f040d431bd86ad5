#pragma once

// A message server on a loopback address and an ephemeral port that records what it is given,
// and a recorder of status reports that can cancel an object from another thread at a report.

#include "tests/transport/LoopbackPeer.h"
#include "transport/NMMSGServ.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct Delivered {
    std::string From;
    std::string Text;
    TNMMSGServ* Sender = nullptr;
    int SenderTimeOut = -1;
    int SenderReportLevel = -1;
    bool SenderHasHandler = true;
    std::thread::id Thread;
    std::string SenderAddress; // RemoteAddress() of the per-connection object
};

class MessageServerProbe {
public:
    // With `start` false the server listens but accepts nothing until Start().
    explicit MessageServerProbe(const std::string& address = "127.0.0.1", int port = 0,
                                bool start = true);
    explicit MessageServerProbe(std::unique_ptr<TNMMSGServ> server,
                                const std::string& address = "127.0.0.1", int port = 0);
    ~MessageServerProbe();

    TNMMSGServ& Server() { return *server_; }
    int Port() const { return server_->LocalPort(); }
    void Start();
    // Shuts the server down and destroys it (joins everything).
    void Destroy();

    std::vector<Delivered> Messages() const;
    bool WaitForMessages(std::size_t count);
    int Contacts() const { return contacts_; }
    // The object the contact handler was last given.
    TNMGeneralServer* ContactSender() const;
    // The client address the listening server held at each contact, in order.
    std::vector<std::string> ContactAddresses() const;
    // True once `contacts` connections were taken and every one of them is released again.
    bool WaitUntilServed(int contacts);
    // Runs in OnMSG before the message is recorded; lets a test hold a service.
    std::function<void()> InHandler;
    std::thread::id AcceptThread() const;

private:
    void Attach(const std::string& address, int port);

    std::unique_ptr<TNMMSGServ> server_;
    mutable std::mutex lock_;
    std::vector<Delivered> messages_;
    std::atomic<int> contacts_{0};
    std::thread::id acceptThread_;
    TNMGeneralServer* contactSender_ = nullptr;
    std::vector<std::string> contactAddresses_;
};

// Records the status reports of one object; optionally cancels it from another thread as soon as
// a given report appears.
class StatusLog {
public:
    explicit StatusLog(TPowersock& object, int level = 8);
    ~StatusLog();
    void CancelAt(const std::string& trigger);
    std::vector<std::string> Texts() const;
    bool Contains(const std::string& text) const;

private:
    TPowersock& object_;
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
    std::string trigger_;
    Flag triggered_;
    std::atomic<bool> finished_{false};
    std::thread canceller_;
};

} // namespace testing_support
