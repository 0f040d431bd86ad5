#include "tests/transport/FailureText.h"
#include "tests/transport/LoopbackPeer.h"
#include "tests/transport/MessageServerProbe.h"
#include "transport/NMMsg.h"
#include "transport/Powersock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>

namespace {

using namespace testing_support;

enum class Destination {
    EmptyHost,
    UnknownName,
    HostOver127Bytes,
    RefusedPort,
    SilentLookup,
    NeverAcceptingListener,
    NameOfRefusedPort,
};

struct ConnectFailureCase {
    const char* name;
    Destination destination;
    const char* failure;
    bool connectionFailedEvent;
    std::size_t lookups;
};

class ConnectFailures : public ::testing::TestWithParam<ConnectFailureCase> {
protected:
    void Aim(TPowersock& socket) {
        socket.TimeOut = 20000;
        switch (GetParam().destination) {
        case Destination::EmptyHost:
            socket.Host = "";
            break;
        case Destination::UnknownName:
            socket.Host = "nobody.invalid";
            Use(socket, std::make_shared<AnsweringResolver>(std::nullopt));
            break;
        case Destination::HostOver127Bytes:
            socket.Host = std::string(120, 'a') + ".invalid";
            Use(socket, std::make_shared<AnsweringResolver>("127.0.0.1"));
            break;
        case Destination::RefusedPort:
            socket.Host = "127.0.0.1";
            socket.Port = closed_.Port();
            break;
        case Destination::SilentLookup:
            socket.Host = "silent.invalid";
            socket.TimeOut = 100;
            Use(socket, std::make_shared<NeverAnsweringResolver>());
            break;
        case Destination::NeverAcceptingListener:
            full_.emplace();
            socket.Host = "127.0.0.1";
            socket.Port = full_->Port();
            socket.TimeOut = 100;
            break;
        case Destination::NameOfRefusedPort:
            socket.Host = "refusing.invalid";
            socket.Port = closed_.Port();
            Use(socket, std::make_shared<AnsweringResolver>("127.0.0.1"));
            break;
        }
    }

    std::size_t Lookups() const {
        if (auto answering = std::dynamic_pointer_cast<AnsweringResolver>(resolver_)) {
            return answering->Names().size();
        }
        if (auto silent = std::dynamic_pointer_cast<NeverAnsweringResolver>(resolver_)) {
            return silent->Names().size();
        }
        return 0;
    }

    RawListener live_;
    ClosedPort closed_;

private:
    void Use(TPowersock& socket, std::shared_ptr<sonorite::HostResolver> resolver) {
        resolver_ = resolver;
        socket.SetHostResolver(resolver);
    }

    std::optional<FullBacklogListener> full_;
    std::shared_ptr<sonorite::HostResolver> resolver_;
};

TEST_P(ConnectFailures, FailWithTheirTextAndLeaveTheObjectReady) {
    TPowersock socket;
    int failedEvents = 0;
    socket.OnConnectionFailed = [&](TPowersock* sender) {
        EXPECT_EQ(sender, &socket);
        ++failedEvents;
    };
    Aim(socket);

    EXPECT_EQ(FailureOf([&] { socket.Connect(); }),
              std::string("ESockError: ") + GetParam().failure);
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(failedEvents, GetParam().connectionFailedEvent ? 1 : 0);
    EXPECT_EQ(Lookups(), GetParam().lookups);

    socket.SetHostResolver(nullptr);
    socket.Host = "127.0.0.1";
    socket.Port = live_.Port();
    socket.TimeOut = 0;
    socket.Connect();
    EXPECT_TRUE(socket.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Connect, ConnectFailures,
    ::testing::Values(
        ConnectFailureCase{"EmptyHost", Destination::EmptyHost, "Null Remote Address", false, 0},
        ConnectFailureCase{"UnknownName", Destination::UnknownName, "Null Remote Address", false,
                           1},
        // Refused without a lookup, and without reading past the host's 127 bytes.
        ConnectFailureCase{"HostOver127Bytes", Destination::HostOver127Bytes, "Null Remote Address",
                           false, 0},
        // Refusal ends the wait at once: a TimeOut of 20 s would show as "Connection Timed out".
        ConnectFailureCase{"RefusedPort", Destination::RefusedPort, "Connection Failed", true, 0},
        ConnectFailureCase{"SilentLookup", Destination::SilentLookup, "Host Lookup Timed Out",
                           false, 1},
        ConnectFailureCase{"NeverAcceptingListener", Destination::NeverAcceptingListener,
                           "Connection Timed out", true, 0},
        ConnectFailureCase{"NameOfRefusedPort", Destination::NameOfRefusedPort, "Connection Failed",
                           true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Phase { Lookup, Connect, Read, Write };

struct CancelCase {
    const char* name;
    Phase phase;
    const char* trigger;
    const char* failure;
};

class CancelFromAnotherThread : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelFromAnotherThread, EndsTheWaitAndTheSameClientPostsAfterwards) {
    MessageServerProbe server;
    std::optional<FullBacklogListener> full;
    // Takes connections into its queue and never reads from them.
    RawListener silent("127.0.0.1", 128, 4096);
    TNMMsg client;
    client.FromName = "0";
    client.TimeOut = 20000;
    switch (GetParam().phase) {
    case Phase::Lookup:
        client.Host = "silent.invalid";
        client.SetHostResolver(std::make_shared<NeverAnsweringResolver>());
        break;
    case Phase::Connect:
        full.emplace();
        client.Host = "127.0.0.1";
        client.Port = full->Port();
        break;
    case Phase::Read:
        client.Host = "127.0.0.1";
        client.Port = silent.Port();
        break;
    case Phase::Write:
        client.Host = "127.0.0.1";
        client.Port = silent.Port();
        // Fill everything between the two ends so the next send has to wait.
        client.OnConnect = [](TPowersock* sender) {
            const int fd = sender->SocketHandle();
            const int small = 4096;
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            const std::string chunk(65536, 'f');
            while (send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
            }
        };
        break;
    }
    {
        StatusLog log(client);
        log.CancelAt(GetParam().trigger);
        EXPECT_EQ(FailureOf([&] { client.PostText("lost"); }), GetParam().failure);
    }
    EXPECT_FALSE(client.Connected());

    client.OnConnect = nullptr;
    client.SetHostResolver(nullptr);
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    EXPECT_EQ(client.PostText("after"), "OK              ");
    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(server.Messages()[0].Text, "after");
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CancelFromAnotherThread,
    ::testing::Values(
        CancelCase{"DuringLookup", Phase::Lookup, "Timer On", "ESockError: Host Lookup Canceled"},
        CancelCase{"DuringConnect", Phase::Connect, "Timer On", "ESockError: Connection Canceled"},
        CancelCase{"DuringRead", Phase::Read, "Read( 16 )", "EAbortError: Socket send aborted"},
        CancelCase{"DuringWrite", Phase::Write, "WriteFromStream",
                   "EAbortError: Socket send aborted"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    const char* host;
    bool lookedUp;
};

class HostForms : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HostForms, DottedFormsConnectWithoutLookupNamesAreLookedUp) {
    RawListener live;
    auto resolver = std::make_shared<AnsweringResolver>("127.0.0.1");
    TPowersock socket;
    socket.SetHostResolver(resolver);
    int resolvedEvents = 0;
    socket.OnHostResolved = [&](TPowersock*) { ++resolvedEvents; };
    socket.Host = GetParam().host;
    socket.Port = live.Port();

    socket.Connect();

    EXPECT_TRUE(socket.Connected());
    EXPECT_EQ(socket.RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(resolvedEvents, GetParam().lookedUp ? 1 : 0);
    EXPECT_EQ(resolver->Names(), GetParam().lookedUp ? std::vector<std::string>{GetParam().host}
                                                     : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostForms,
                         ::testing::Values(AddressCase{"FourDecimalParts", "127.0.0.1", false},
                                           AddressCase{"TwoParts", "127.1", false},
                                           AddressCase{"ThreeParts", "127.0.1", false},
                                           AddressCase{"OneNumber", "2130706433", false},
                                           AddressCase{"HexadecimalParts", "0x7f.0x0.0x0.0x1",
                                                       false},
                                           AddressCase{"OctalPart", "0177.0.0.1", false},
                                           AddressCase{"HexadecimalNumber", "0x7F000001", false},
                                           AddressCase{"Name", "peer.invalid", true},
                                           // cannot be told from a failed conversion
                                           AddressCase{"AllOnesIsAName", "255.255.255.255", true},
                                           AddressCase{"FiveParts", "127.0.0.0.1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostLookup, TheSystemResolverFindsLocalhost) {
    RawListener live;
    TPowersock socket;
    int resolvedEvents = 0;
    socket.OnHostResolved = [&](TPowersock*) { ++resolvedEvents; };
    socket.Host = "localhost";
    socket.Port = live.Port();
    socket.TimeOut = 10000;
    socket.Connect();
    EXPECT_TRUE(socket.Connected());
    EXPECT_EQ(resolvedEvents, 1);
}

enum class InvalidHostHandler { None, Declines, GivesValidHost, KeepsBadHost };

struct InvalidHostCase {
    const char* name;
    InvalidHostHandler handler;
    bool connects;
    int handlerCalls;
    std::size_t lookups;
};

class InvalidHost : public ::testing::TestWithParam<InvalidHostCase> {};

TEST_P(InvalidHost, TheHandlerGetsOneMoreLookupAtMost) {
    RawListener live;
    auto resolver = std::make_shared<AnsweringResolver>(std::nullopt);
    TPowersock socket;
    socket.SetHostResolver(resolver);
    socket.Host = "unknown.invalid";
    socket.Port = live.Port();
    int calls = 0;
    if (GetParam().handler != InvalidHostHandler::None) {
        socket.OnInvalidHost = [&](bool& handled) {
            EXPECT_FALSE(handled);
            ++calls;
            handled = GetParam().handler != InvalidHostHandler::Declines;
            if (GetParam().handler == InvalidHostHandler::GivesValidHost) {
                socket.Host = "127.0.0.1";
            }
        };
    }

    const std::string failure = FailureOf([&] { socket.Connect(); });

    EXPECT_EQ(failure, GetParam().connects ? "" : "ESockError: Null Remote Address");
    EXPECT_EQ(socket.Connected(), GetParam().connects);
    EXPECT_EQ(calls, GetParam().handlerCalls);
    EXPECT_EQ(resolver->Names().size(), GetParam().lookups);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, InvalidHost,
    ::testing::Values(
        InvalidHostCase{"NoHandler", InvalidHostHandler::None, false, 0, 1},
        // what the window's handler does
        InvalidHostCase{"HandlerDeclines", InvalidHostHandler::Declines, false, 1, 1},
        InvalidHostCase{"HandlerGivesValidHost", InvalidHostHandler::GivesValidHost, true, 1, 1},
        InvalidHostCase{"HandlerKeepsBadHost", InvalidHostHandler::KeepsBadHost, false, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Connect, TimerReportsFramesEachWaitAndTheExpiry) {
    FullBacklogListener full;
    TPowersock socket;
    socket.SetHostResolver(std::make_shared<AnsweringResolver>("127.0.0.1"));
    socket.Host = "peer.invalid";
    socket.Port = full.Port();
    socket.TimeOut = 100;
    StatusLog log(socket);

    EXPECT_EQ(FailureOf([&] { socket.Connect(); }), "ESockError: Connection Timed out");

    const std::vector<std::string> texts = log.Texts();
    ASSERT_GE(texts.size(), 8u);
    const std::vector<std::string> start(texts.begin(), texts.begin() + 8);
    EXPECT_EQ(start,
              (std::vector<std::string>{"Connecting", "Resolve Host", "Timer On", "Timer Off",
                                        "Timer On", "Timer Triggered", "Timer Off", "Timer Off"}));
}

TEST(Connect, EventsOfASuccessfulConnectAndDisconnect) {
    RawListener live;
    TPowersock socket;
    std::vector<std::string> events;
    socket.OnConnect = [&](TPowersock*) { events.push_back("connect"); };
    socket.OnDisconnect = [&](TPowersock*) { events.push_back("disconnect"); };
    socket.OnConnectionFailed = [&](TPowersock*) { events.push_back("failed"); };
    socket.Host = "127.0.0.1";
    socket.Port = live.Port();

    socket.Connect();
    EXPECT_EQ(FailureOf([&] { socket.Connect(); }), "ESockError: Already connected");
    EXPECT_TRUE(socket.Connected());
    socket.Disconnect();

    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "disconnect"}));
}

TEST(Connect, ANegativeTimeOutIsARangeErrorAndLeavesTheObjectReady) {
    RawListener live;
    TPowersock socket;
    socket.Host = "127.0.0.1";
    socket.Port = live.Port();
    socket.TimeOut = -1;
    EXPECT_THROW(socket.Connect(), std::out_of_range);
    socket.TimeOut = 0;
    socket.Connect();
    EXPECT_TRUE(socket.Connected());
}

} // namespace
