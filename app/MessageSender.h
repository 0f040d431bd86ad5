#pragma once

// The sending thread of the window: posts one message to its destinations one at a time
// through the window's one message client, so the GUI thread never waits on the network.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TNMMsg;

namespace sonorite {

struct PostBatch {
    std::string FromName;           // code page 932 bytes
    std::vector<std::string> Hosts; // in the order they are tried
    std::vector<std::string> Texts; // one text per destination (code page 932 bytes)
    // Called on the sending thread after each destination with its index and whether the post
    // was delivered, then once when every destination has been tried.
    std::function<void(size_t index, bool delivered)> OnOutcome;
    std::function<void()> OnDone;
};

class MessageSender {
public:
    // The client is set up by the caller (port, time-out, handlers) and then used only on the
    // sending thread.
    explicit MessageSender(std::unique_ptr<TNMMsg> client);
    ~MessageSender();
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;

    void Submit(PostBatch batch);

    // Abandons what is queued, cancels the post under way and joins the thread.
    void Shutdown();

private:
    void Run();
    void RunBatches();

    std::unique_ptr<TNMMsg> client_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<PostBatch> queue_;
    bool stopping_ = false;
    bool finished_ = false;
    std::condition_variable finishedChanged_;
    std::thread thread_;
};

} // namespace sonorite
