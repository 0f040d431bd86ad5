#pragma once

// Raw loopback sockets and small synchronisation helpers for the transport tests: the other end
// of a connection, written by hand so a test controls every byte and every close.

#include "transport/HostResolver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using namespace std::chrono_literals;

// Bounds every wait of a test so a fault shows as a failure, not a hang.
inline constexpr std::chrono::milliseconds Patience = 10s;

// Polls `condition` until it holds or `limit` has passed; returns whether it held.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = Patience);

// How a read from the other side ended.
enum class Ending { Data, Closed, Reset, StillOpen };

class RawConnection {
public:
    explicit RawConnection(int fd = -1) : fd_(fd) {}
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    RawConnection& operator=(RawConnection&& other) noexcept;

    int Descriptor() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Send(const std::string& bytes);
    void SendByteByByte(const std::string& bytes);
    // Exactly n bytes, or fewer when the other side ended first (see LastEnding()).
    std::string Receive(std::size_t n, std::chrono::milliseconds limit = Patience);
    // Everything up to the other side's close (or reset).
    std::string ReceiveUntilClosed(std::chrono::milliseconds limit = Patience);
    Ending LastEnding() const { return ending_; }
    void Close();
    // Closes with a reset instead of the orderly close.
    void Reset();

private:
    int fd_;
    Ending ending_ = Ending::Data;
};

// A listening socket on a loopback address.
class RawListener {
public:
    explicit RawListener(const std::string& address = "127.0.0.1", int backlog = 128,
                         int receiveBuffer = 0);
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;
    int Port() const { return port_; }
    int Descriptor() const { return fd_; }
    RawConnection Accept(std::chrono::milliseconds limit = Patience);

private:
    int fd_;
    int port_;
};

// A connected client socket (blocking connect, then non-blocking use). Addresses are IPv4
// ("127.0.0.2") or IPv6 ("::1", "::ffff:127.0.0.2"); local and remote of one family.
RawConnection RawConnect(int port, const std::string& address = "127.0.0.1");
// The same from a given loopback address, so that a test can play several hosts.
RawConnection RawConnectFrom(const std::string& local, int port,
                             const std::string& address = "127.0.0.1");

// Whether ::1 can be bound here (some containers have no IPv6 at all).
bool HasIpv6Loopback();

// A port on 127.0.0.1 that is bound but not listening: connects to it are refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_;
};

// A listener whose accept queue is full and never drained: a further connect never completes.
class FullBacklogListener {
public:
    FullBacklogListener();
    int Port() const { return listener_.Port(); }

private:
    RawListener listener_;
    std::vector<RawConnection> fillers_;
};

// Resolvers for injection.
class NeverAnsweringResolver : public sonorite::HostResolver {
public:
    void Lookup(const std::string& name, Completion done) override;
    std::vector<std::string> Names() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> names_;
    std::vector<Completion> pending_; // kept, never called
};

class AnsweringResolver : public sonorite::HostResolver {
public:
    // The answer for every name: an address in dotted form, or nothing for "no such host".
    explicit AnsweringResolver(std::optional<std::string> answer);
    void Lookup(const std::string& name, Completion done) override;
    std::vector<std::string> Names() const;

private:
    std::optional<std::uint32_t> answer_;
    mutable std::mutex lock_;
    std::vector<std::string> names_;
};

// A one-shot signal between threads.
class Flag {
public:
    void Set();
    bool WaitFor(std::chrono::milliseconds limit = Patience);
    bool IsSet() const { return set_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::atomic<bool> set_{false};
};

} // namespace testing_support
