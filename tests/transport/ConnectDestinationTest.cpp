// Destinations typed with a port, and IPv6 destinations: the client connects where the text
// says, and a text that is no destination fails as an unknown host does.

#include "tests/transport/LoopbackPeer.h"
#include "transport/Powersock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;

// A listener on ::1, or none where the machine has no IPv6 loopback.
class Ipv6LoopbackListener {
public:
    Ipv6LoopbackListener() {
        fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        local.sin6_addr = in6addr_loopback;
        socklen_t size = sizeof local;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), size) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
            Close();
            return;
        }
        port_ = ntohs(local.sin6_port);
    }
    ~Ipv6LoopbackListener() { Close(); }
    bool Available() const { return fd_ >= 0; }
    int Port() const { return port_; }
    bool Accepted() {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(Patience.count())) <= 0) {
            return false;
        }
        const int accepted = ::accept(fd_, nullptr, nullptr);
        if (accepted < 0) {
            return false;
        }
        ::close(accepted);
        return true;
    }

private:
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }
    int fd_ = -1;
    int port_ = 0;
};

std::string FailureOf(TPowersock& socket) {
    try {
        socket.Connect();
    } catch (const ESockError& error) {
        return error.what();
    }
    return "connected";
}

TEST(ConnectDestination, PortInTheHostTextWinsOverThePortProperty) {
    RawListener listener;
    ClosedPort closed;
    TPowersock socket;
    socket.TimeOut = 10000;
    socket.Port = closed.Port();
    socket.Host = "127.0.0.1:" + std::to_string(listener.Port());
    socket.Connect();
    EXPECT_TRUE(socket.Connected());
    EXPECT_EQ(socket.RemotePort(), listener.Port());
    EXPECT_TRUE(listener.Accept().IsOpen());
}

TEST(ConnectDestination, ReachesIpv6AddressesBareAndInBrackets) {
    Ipv6LoopbackListener listener;
    if (!listener.Available()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    for (const std::string& host :
         {std::string("::1"), std::string("[::1]"), "[::1]:" + std::to_string(listener.Port()),
          "[0:0:0:0:0:0:0:1]:" + std::to_string(listener.Port())}) {
        SCOPED_TRACE(host);
        TPowersock socket;
        socket.TimeOut = 10000;
        socket.Port = listener.Port();
        socket.Host = host;
        socket.Connect();
        EXPECT_TRUE(socket.Connected());
        EXPECT_EQ(socket.RemoteAddress(), "::1");
        EXPECT_TRUE(listener.Accepted());
        socket.Disconnect();
    }
}

TEST(ConnectDestination, AnIpv4DestinationAfterAnIpv6OneUsesAnIpv4Socket) {
    Ipv6LoopbackListener listener6;
    if (!listener6.Available()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    RawListener listener4;
    TPowersock socket;
    socket.TimeOut = 10000;
    socket.Host = "[::1]:" + std::to_string(listener6.Port());
    socket.Connect();
    EXPECT_TRUE(listener6.Accepted());
    socket.Disconnect();
    socket.Host = "127.0.0.1:" + std::to_string(listener4.Port());
    socket.Connect();
    EXPECT_TRUE(socket.Connected());
    EXPECT_EQ(socket.RemoteAddress(), "127.0.0.1");
    EXPECT_TRUE(listener4.Accept().IsOpen());
}

TEST(ConnectDestination, MalformedTextsFailAsAnUnknownHostDoes) {
    RawListener listener;
    const std::string port = std::to_string(listener.Port());
    for (const std::string& host :
         std::vector<std::string>{"[::1", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:x",
                                  "[127.0.0.1]:" + port, "1::2::3", ":" + port}) {
        SCOPED_TRACE(host);
        TPowersock socket;
        socket.TimeOut = 10000;
        socket.Port = listener.Port();
        socket.Host = host;
        EXPECT_EQ(FailureOf(socket), "Null Remote Address");
    }
}

} // namespace
