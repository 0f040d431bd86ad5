#include "tests/transport/LoopbackPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in LoopbackAddress(const std::string& address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1) {
        throw std::invalid_argument("not an address: " + address);
    }
    return result;
}

// An IPv4 or IPv6 socket address ("127.0.0.2", "::1", "::ffff:127.0.0.2").
struct AnyAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;
    int Family() const { return storage.ss_family; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

AnyAddress SocketAddress(const std::string& address, int port) {
    AnyAddress result;
    if (address.find(':') == std::string::npos) {
        const sockaddr_in v4 = LoopbackAddress(address, port);
        std::memcpy(&result.storage, &v4, sizeof v4);
        result.size = sizeof v4;
        return result;
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) != 1) {
        throw std::invalid_argument("not an address: " + address);
    }
    std::memcpy(&result.storage, &v6, sizeof v6);
    result.size = sizeof v6;
    return result;
}

int BoundSocket(const std::string& address) {
    const AnyAddress local = SocketAddress(address, 0);
    const int fd = socket(local.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    if (bind(fd, local.Get(), local.size) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

int BoundPort(int fd) {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    if (local.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
}

void MakeNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Connects `fd`, closing it on failure.
RawConnection ConnectSocket(int fd, int port, const std::string& address) {
    RawConnection connection(fd);
    const AnyAddress remote = SocketAddress(address, port);
    if (connect(fd, remote.Get(), remote.size) != 0) {
        throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
    }
    MakeNonBlocking(fd);
    return connection;
}

} // namespace

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

RawConnection::~RawConnection() {
    Close();
}

RawConnection& RawConnection::operator=(RawConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void RawConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    const auto deadline = Clock::now() + Patience;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd watched{fd_, POLLOUT, 0};
            if (poll(&watched, 1, MillisecondsLeft(deadline)) <= 0) {
                throw std::runtime_error("send stalled");
            }
        } else {
            throw std::runtime_error("send failed");
        }
    }
}

void RawConnection::SendByteByByte(const std::string& bytes) {
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (const char byte : bytes) {
        Send(std::string(1, byte));
    }
}

std::string RawConnection::Receive(std::size_t n, std::chrono::milliseconds limit) {
    std::string bytes;
    const auto deadline = Clock::now() + limit;
    ending_ = Ending::Data;
    char buffer[65536];
    while (bytes.size() < n) {
        pollfd watched{fd_, POLLIN, 0};
        if (poll(&watched, 1, MillisecondsLeft(deadline)) <= 0) {
            ending_ = Ending::StillOpen;
            return bytes;
        }
        const std::size_t want = std::min(n - bytes.size(), sizeof buffer);
        const ssize_t got = recv(fd_, buffer, want, 0);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            ending_ = Ending::Closed;
            return bytes;
        } else if (errno != EAGAIN && errno != EINTR) {
            ending_ = errno == ECONNRESET ? Ending::Reset : Ending::Closed;
            return bytes;
        }
    }
    return bytes;
}

std::string RawConnection::ReceiveUntilClosed(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string bytes;
    while (true) {
        bytes += Receive(65536, std::chrono::milliseconds(MillisecondsLeft(deadline)));
        if (ending_ != Ending::Data) {
            return bytes;
        }
    }
}

void RawConnection::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void RawConnection::Reset() {
    if (fd_ >= 0) {
        const linger abortive{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        Close();
    }
}

RawListener::RawListener(const std::string& address, int backlog, int receiveBuffer)
    : fd_(BoundSocket(address)) {
    if (receiveBuffer > 0) {
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    if (listen(fd_, backlog) != 0) {
        close(fd_);
        throw std::runtime_error("listen failed");
    }
    port_ = BoundPort(fd_);
}

RawListener::~RawListener() {
    close(fd_);
}

RawConnection RawListener::Accept(std::chrono::milliseconds limit) {
    pollfd watched{fd_, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(limit.count())) <= 0) {
        throw std::runtime_error("nobody connected");
    }
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("accept failed");
    }
    return RawConnection(fd);
}

RawConnection RawConnect(int port, const std::string& address) {
    const int fd = socket(SocketAddress(address, port).Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    return ConnectSocket(fd, port, address);
}

RawConnection RawConnectFrom(const std::string& local, int port, const std::string& address) {
    return ConnectSocket(BoundSocket(local), port, address);
}

bool HasIpv6Loopback() {
    try {
        const int fd = BoundSocket("::1");
        close(fd);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

ClosedPort::ClosedPort() : fd_(BoundSocket("127.0.0.1")), port_(BoundPort(fd_)) {}

ClosedPort::~ClosedPort() {
    close(fd_);
}

FullBacklogListener::FullBacklogListener() : listener_("127.0.0.1", 0) {
    // A queue of length 0 still takes one connection; the attempt after the last one that
    // completes stays unanswered, and so will every later one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        RawConnection filler(fd);
        const sockaddr_in remote = LoopbackAddress("127.0.0.1", listener_.Port());
        connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
        pollfd watched{fd, POLLOUT, 0};
        const bool completed = poll(&watched, 1, 300) > 0;
        fillers_.push_back(std::move(filler));
        if (!completed) {
            return;
        }
    }
    throw std::runtime_error("the accept queue did not fill");
}

void NeverAnsweringResolver::Lookup(const std::string& name, Completion done) {
    std::lock_guard hold(lock_);
    names_.push_back(name);
    pending_.push_back(std::move(done));
}

std::vector<std::string> NeverAnsweringResolver::Names() const {
    std::lock_guard hold(lock_);
    return names_;
}

AnsweringResolver::AnsweringResolver(std::optional<std::string> answer) {
    if (answer) {
        answer_ = LoopbackAddress(*answer, 0).sin_addr.s_addr;
    }
}

void AnsweringResolver::Lookup(const std::string& name, Completion done) {
    {
        std::lock_guard hold(lock_);
        names_.push_back(name);
    }
    done(answer_);
}

std::vector<std::string> AnsweringResolver::Names() const {
    std::lock_guard hold(lock_);
    return names_;
}

void Flag::Set() {
    {
        std::lock_guard hold(lock_);
        set_ = true;
    }
    changed_.notify_all();
}

bool Flag::WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, limit, [this] { return set_.load(); });
}

} // namespace testing_support
