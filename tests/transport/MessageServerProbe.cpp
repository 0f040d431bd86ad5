/*
 * Connects a test to a running message server by installing handlers that copy what they are given
 * into members guarded by a mutex. The handlers run on the server's threads, while the test polls
 * through the Wait methods and reads copies. StatusLog does the same for the status reports of a
 * single object, with an optional thread that cancels the object when a chosen text is reported.
 */
#include "tests/transport/MessageServerProbe.h"

#include <algorithm>

namespace testing_support {

MessageServerProbe::MessageServerProbe(const std::string& address, int port, bool start)
    : server_(std::make_unique<TNMMSGServ>()) {
    // Handlers are attached before accepting starts, so the first connection already finds them in
    // place.
    Attach(address, port);
    if (start) {
        Start();
    }
}

MessageServerProbe::MessageServerProbe(std::unique_ptr<TNMMSGServ> server,
                                       const std::string& address, int port)
    : server_(std::move(server)) {
    Attach(address, port);
    Start();
}

MessageServerProbe::~MessageServerProbe() {
    // The server must go first: its handlers use the mutex and the records, which are declared
    // after server_ and would otherwise be destroyed before it.
    Destroy();
}

void MessageServerProbe::Attach(const std::string& address, int port) {
    server_->BindAddress = address;
    server_->Port = port;
    server_->OnMSG = [this](TNMMSGServ* sender, const std::string& from, const std::string& text) {
        // Called without the lock, so a test can hold the handler here and still read Messages().
        // If it throws, nothing is recorded.
        if (InHandler) {
            InHandler();
        }
        Delivered message{from,
                          text,
                          sender,
                          sender->TimeOut,
                          sender->ReportLevel,
                          static_cast<bool>(sender->OnMSG) ||
                              static_cast<bool>(sender->OnClientContact),
                          std::this_thread::get_id(),
                          sender->RemoteAddress()};
        std::lock_guard hold(lock_);
        messages_.push_back(std::move(message));
    };
    // Changes its sender at every contact, as the window's handler does, with values of its
    // own so that a test can see where they land.
    server_->OnClientContact = [this](TNMGeneralServer* sender) {
        sender->ReportLevel = 3;
        sender->TimeOut = 43210;
        {
            std::lock_guard hold(lock_);
            acceptThread_ = std::this_thread::get_id();
            contactSender_ = sender;
            contactAddresses_.push_back(sender->RemoteAddress());
        }
        // Counted last, so whoever sees the new count also finds the sender, thread and address of
        // that contact stored.
        ++contacts_;
    };
    server_->Loaded();
}

void MessageServerProbe::Start() {
    server_->StartAccepting();
}

void MessageServerProbe::Destroy() {
    // Server(), Port() and WaitUntilServed() dereference this pointer and must not be used
    // afterwards; the recorded messages and contacts stay readable.
    server_.reset();
}

std::vector<Delivered> MessageServerProbe::Messages() const {
    std::lock_guard hold(lock_);
    return messages_;
}

TNMGeneralServer* MessageServerProbe::ContactSender() const {
    std::lock_guard hold(lock_);
    return contactSender_;
}

std::vector<std::string> MessageServerProbe::ContactAddresses() const {
    std::lock_guard hold(lock_);
    return contactAddresses_;
}

std::thread::id MessageServerProbe::AcceptThread() const {
    std::lock_guard hold(lock_);
    return acceptThread_;
}

bool MessageServerProbe::WaitForMessages(std::size_t count) {
    return Eventually([&] { return Messages().size() >= count; });
}

bool MessageServerProbe::WaitUntilServed(int contacts) {
    // Both conditions are needed: no service is running before the first contact either, and a
    // contact alone may still be in service.
    return Eventually([&] { return contacts_ >= contacts && server_->ServedCount() == 0; });
}

StatusLog::StatusLog(TPowersock& object, int level) : object_(object) {
    object_.ReportLevel = level;
    object_.OnStatus = [this](TPowersock*, const std::string& text) {
        // Carries the decision out of the locked block, so the waiting thread is woken after the
        // mutex is free.
        bool fire = false;
        {
            std::lock_guard hold(lock_);
            texts_.push_back(text);
            fire = !trigger_.empty() && text == trigger_;
        }
        if (fire) {
            triggered_.Set();
        }
    };
}

StatusLog::~StatusLog() {
    if (canceller_.joinable()) {
        // Set before the wake-up, so a canceller that is still waiting ends without cancelling the
        // object. The join then guarantees that it no longer uses the members.
        finished_ = true;
        triggered_.Set();
        canceller_.join();
    }
    object_.OnStatus = nullptr;
}

void StatusLog::CancelAt(const std::string& trigger) {
    {
        std::lock_guard hold(lock_);
        trigger_ = trigger;
    }
    // May be called once per log, since assigning to a thread that is still joinable terminates
    // the process.
    canceller_ = std::thread([this] {
        if (triggered_.WaitFor() && !finished_) {
            object_.Cancel();
        }
    });
}

std::vector<std::string> StatusLog::Texts() const {
    std::lock_guard hold(lock_);
    return texts_;
}

bool StatusLog::Contains(const std::string& text) const {
    // One copy supplies both iterators; two calls to Texts() would give iterators into different
    // vectors.
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace testing_support
