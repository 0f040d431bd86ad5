#include "tests/transport/LoopbackPeer.h"
#include "tests/transport/MessageServerProbe.h"
#include "transport/NMMsg.h"
#include "transport/OpenFilesLimit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace testing_support;

const std::string Ack = "OK              ";
const std::string Frame = "000110003abc";

// A server that has not started accepting, with the given limits.
std::unique_ptr<MessageServerProbe> ServerWith(TNMGeneralServer::ConnectionLimits limits) {
    auto server = std::make_unique<MessageServerProbe>("127.0.0.1", 0, false);
    server->Server().SetConnectionLimits(limits);
    server->Start();
    return server;
}

bool ClosedUnanswered(RawConnection& client) {
    return client.ReceiveUntilClosed() == "" && client.LastEnding() != Ending::StillOpen;
}

TEST(HostileConnections, AnAddressOverItsLimitIsClosedUnreadWhileOthersAreServed) {
    auto server = ServerWith({3, std::chrono::minutes(1)});
    std::vector<RawConnection> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(RawConnectFrom("127.0.0.98", server->Port()));
    }
    ASSERT_TRUE(Eventually([&] { return server->Server().ServedCount() == 3; }));

    RawConnection over = RawConnectFrom("127.0.0.98", server->Port());
    try {
        over.Send(Frame);
    } catch (const std::runtime_error&) {
        // Already reset: closed at once, as it should be.
    }
    EXPECT_TRUE(ClosedUnanswered(over));
    RawConnection other = RawConnectFrom("127.0.0.97", server->Port());
    other.Send(Frame);
    EXPECT_EQ(other.Receive(16), Ack);

    ASSERT_TRUE(server->WaitForMessages(1));
    EXPECT_EQ(server->Messages().size(), 1u);
    // The contact of the last connection may come after its message: it follows the start of
    // the service, not its end.
    EXPECT_TRUE(Eventually([&] { return server->Contacts() == 5; }));
    // The held connections were not touched.
    for (RawConnection& connection : held) {
        EXPECT_EQ(connection.Receive(1, 0ms), "");
        EXPECT_EQ(connection.LastEnding(), Ending::StillOpen);
    }
}

TEST(HostileConnections, AnAddressGetsItsPlacesBackWhenItsConnectionsEnd) {
    auto server = ServerWith({2, std::chrono::minutes(1)});
    RawConnection first = RawConnectFrom("127.0.0.98", server->Port());
    RawConnection second = RawConnectFrom("127.0.0.98", server->Port());
    ASSERT_TRUE(Eventually([&] { return server->Server().ServedCount() == 2; }));

    second.Close();
    ASSERT_TRUE(Eventually([&] { return server->Server().ServedCount() == 1; }));
    RawConnection third = RawConnectFrom("127.0.0.98", server->Port());
    third.Send(Frame);

    EXPECT_EQ(third.Receive(16), Ack);
    ASSERT_TRUE(server->WaitForMessages(1));
}

// A peer posts one message per connection, one after the other, as fast as it can: its previous
// connection may still be closing on the server's side, but none of its messages is refused.
TEST(HostileConnections, APeerPostingMessageAfterMessageIsNeverRefused) {
    MessageServerProbe server;
    TNMMsg client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.FromName = "0";
    constexpr int Posts = 300;
    for (int i = 0; i < Posts; ++i) {
        ASSERT_EQ(client.PostText("message " + std::to_string(i)), Ack);
    }
    EXPECT_TRUE(server.WaitForMessages(Posts));
}

enum class Silence { FromTheStart, InTheMiddleOfTheFrame, AfterTheAcknowledgement };

class ASilentConnection : public ::testing::TestWithParam<Silence> {};

TEST_P(ASilentConnection, IsClosedOnceTheSilenceLimitHasPassed) {
    auto server = ServerWith({64, std::chrono::milliseconds(300)});
    RawConnection client = RawConnect(server->Port());
    std::size_t delivered = 0;
    switch (GetParam()) {
    case Silence::FromTheStart:
        break;
    case Silence::InTheMiddleOfTheFrame:
        client.Send("0001100");
        break;
    case Silence::AfterTheAcknowledgement:
        client.Send(Frame);
        ASSERT_EQ(client.Receive(16), Ack);
        delivered = 1;
        break;
    }

    EXPECT_TRUE(ClosedUnanswered(client));
    EXPECT_TRUE(server->WaitUntilServed(1));
    EXPECT_EQ(server->Messages().size(), delivered);
}

INSTANTIATE_TEST_SUITE_P(Moments, ASilentConnection,
                         ::testing::Values(Silence::FromTheStart, Silence::InTheMiddleOfTheFrame,
                                           Silence::AfterTheAcknowledgement));

// Each byte starts the silence anew: a slow line is not a silent one.
TEST(HostileConnections, ASlowButSteadyClientIsServed) {
    auto server = ServerWith({64, std::chrono::milliseconds(400)});
    RawConnection client = RawConnect(server->Port());
    const std::string frame = "00011"
                              "0020" +
                              std::string(20, 's');

    for (const char byte : frame) {
        client.SendByteByByte(std::string(1, byte));
        // Pacing, well inside the limit; the whole frame takes three times as long.
        std::this_thread::sleep_for(40ms);
    }

    EXPECT_EQ(client.Receive(16), Ack);
    ASSERT_TRUE(server->WaitForMessages(1));
    EXPECT_EQ(server->Messages()[0].Text, std::string(20, 's'));
}

TEST(OpenFilesLimit, IsRaisedToTheHardLimit) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 512 || saved.rlim_max == RLIM_INFINITY) {
        GTEST_SKIP() << "hard limit too low or unlimited";
    }
    rlimit lowered = saved;
    lowered.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const long raised = sonorite::RaiseOpenFilesLimit();

    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max);
    EXPECT_EQ(raised, static_cast<long>(saved.rlim_max));
}

} // namespace
