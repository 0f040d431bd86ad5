/*
 * Plays the other ends of a conversation with the window. A recording peer collects messages
 * through its server's callback, while a silent one accepts a connection on its own thread and
 * holds it until released. What a callback or thread shares with the test is guarded by a mutex or
 * atomic. The free functions send one message to a server and fill a window's peer table.
 */
#include "tests/app/PeerSupport.h"

#include "tests/app/WindowTestSupport.h"
#include "transport/NMMsg.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

TestPeer::TestPeer(const std::string& address, int port) {
    server_.Port = port;
    server_.BindAddress = address;
    // Set before accepting starts, so that even the first message is recorded.
    server_.OnMSG = [this](TNMMSGServ*, const std::string& from, const std::string& text) {
        std::lock_guard lock(mutex_);
        received_.emplace_back(from, text);
    };
    server_.Loaded();
    server_.StartAccepting();
}

std::vector<std::pair<std::string, std::string>> TestPeer::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

bool TestPeer::WaitFor(size_t count) {
    return WaitUntil([&] { return Received().size() >= count; });
}

SilentPeer::SilentPeer(const std::string& address, int port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ::listen(listener_, 4);
    // One connection is accepted. A release that comes before it is kept in the flag, so the wait
    // then ends at once.
    thread_ = std::thread([this] {
        const int connection = ::accept(listener_, nullptr, nullptr);
        accepted_ = true;
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return release_; });
        if (connection >= 0)
            ::close(connection);
    });
}

SilentPeer::~SilentPeer() {
    // The thread can be held in two places: the release ends its wait on the condition, the
    // shutdown an accept that nobody connected to. The join needs both, and the listener is closed
    // once the thread has finished with it.
    Release();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

void SilentPeer::Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
}

void Register(TMainForm& form, const std::vector<std::pair<QString, QString>>& peers) {
    PeerTable& table = form.State().Peers;
    table.PeerCount = static_cast<int>(peers.size());
    for (size_t i = 0; i < peers.size(); ++i) {
        table.PeerName[i] = peers[i].first;
        table.PeerAddress[i] = peers[i].second;
    }
}

void PostTo(const std::string& host, int port, const std::string& from, const std::string& text) {
    TNMMsg client;
    client.Host = host;
    client.Port = port;
    client.TimeOut = 5000;
    client.FromName = from;
    client.PostText(text);
}

} // namespace testing_support
