// Closing the window while the network is in the middle of something: each way ends within its
// bound, and the sanitizer builds check that nothing is left behind or touched afterwards.

#include "app/MessageNetwork.h"
#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/Loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;
// Far below every time-out that could otherwise hold the close: the services' 90 s, the
// client's 30 s.
constexpr auto kBound = std::chrono::seconds(5);

// Closes as a quit signal does (no question) and destroys the window: the time both took.
Clock::duration CloseAndDestroy(std::unique_ptr<WindowFixture>& window) {
    const auto start = Clock::now();
    window->Form().CloseWithoutQuestion();
    EXPECT_TRUE(WaitUntil([&] { return !window->Form().isVisible(); }));
    window.reset();
    return Clock::now() - start;
}

// A plain client connection to the window that never sends a byte.
class IdleConnection {
public:
    explicit IdleConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        const sockaddr_in where = support::LoopbackAddress(port);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    }
    ~IdleConnection() { ::close(fd_); }
    // Whether the other side ended the connection within the time.
    bool ClosedByPeerWithin(int timeoutMs) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) != 1)
            return false;
        char byte;
        return ::recv(fd_, &byte, 1, 0) <= 0;
    }

private:
    int fd_;
};

TEST(ClosingTheWindow, WithAnIdlePeerConnectionEndsAtOnceAndDropsIt) {
    auto window = std::make_unique<WindowFixture>();
    IdleConnection idle(window->Port());
    // Connections are taken in order: once a later message is shown, the idle one is served.
    window->PostAndWait("taro", "after the idle one");
    EXPECT_LT(CloseAndDestroy(window), kBound);
    EXPECT_TRUE(idle.ClosedByPeerWithin(5000));
}

TEST(ClosingTheWindow, WhileAServiceIsInsideItsMessageHandlerEndsWithinTheBound) {
    auto window = std::make_unique<WindowFixture>();
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    // Runs on the service thread, inside the server's message handler, before the window's own
    // handling is queued.
    QObject::connect(static_cast<sonorite::MessageNetwork*>(window->Network()),
                     &sonorite::MessageNetwork::messageReceived,
                     [&](const QByteArray&, const QByteArray&) {
                         std::unique_lock lock(mutex);
                         inside = true;
                         changed.notify_all();
                         changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
                     });
    const int port = window->Port();
    // Acknowledged only after the handler: the close may cancel the service before that, and
    // then the post fails.
    std::thread poster([&] {
        try {
            PostTo("127.0.0.1", port, "taro", "caught in the handler");
        } catch (const std::exception&) {
        }
    });
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return inside;
    }));
    // Let the handler go while the window is being taken down.
    std::atomic<bool> closing{false};
    std::thread releaser([&] {
        while (!closing)
            std::this_thread::yield();
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    });
    const auto start = Clock::now();
    window->Form().CloseWithoutQuestion();
    EXPECT_TRUE(WaitUntil([&] { return !window->Form().isVisible(); }));
    closing = true;
    window.reset();
    EXPECT_LT(Clock::now() - start, kBound);
    releaser.join();
    poster.join();
}

TEST(ClosingTheWindow, WhileASendIsBlockedOnAPeerThatNeverAnswersEndsWithinTheBound) {
    auto window = std::make_unique<WindowFixture>();
    SilentPeer silent("127.0.0.2", window->Port());
    Register(window->Form(), {{QStringLiteral("S"), QStringLiteral("127.0.0.2")}});
    window->TypeAndEnter(QStringLiteral("taro"), QStringLiteral("into the void"));
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted(); }));
    ASSERT_TRUE(window->Form().IsBusy());
    // The program ends this way when its event loop stops under a send: the send is cancelled.
    const auto start = Clock::now();
    window.reset();
    EXPECT_LT(Clock::now() - start, kBound);
}

} // namespace
