// The guest list and the flood limit on a real listening server, from loopback addresses: a
// connection turned away is closed before anything of it is read, and its sender gets no
// acknowledgement.

#include "tests/transport/LoopbackPeer.h"
#include "tests/transport/MessageServerProbe.h"
#include "transport/ConnectionGate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace {

using namespace testing_support;
using sonorite::ConnectionGate;
using sonorite::IpAddress;

const std::string Ack = "OK              ";

std::string Frame(const std::string& text) {
    char length[5];
    std::snprintf(length, sizeof length, "%.4d", static_cast<int>(text.size()));
    return "00010" + std::string(length) + text;
}

// A dual-stack server whose own address is 127.0.0.1 alone, with 127.0.0.98 and ::1 registered.
struct GatedServer {
    explicit GatedServer(bool on)
        : guests(std::make_shared<sonorite::GuestList>(
              [](const IpAddress& address) { return address == *IpAddress::Parse("127.0.0.1"); })),
          gate(guests), server("::", 0, false) {
        guests->SetEnabled(on);
        guests->SetRegistered(guests->BeginRegistration(),
                              {*IpAddress::Parse("127.0.0.98"), *IpAddress::Parse("::1")});
        server.Server().AdmitConnection = [this](const IpAddress& peer) {
            return gate.Decide(peer) == ConnectionGate::Verdict::Served;
        };
        server.Start();
    }
    std::shared_ptr<sonorite::GuestList> guests;
    ConnectionGate gate;
    MessageServerProbe server;
};

// Whether a post from `local` to `remote` was acknowledged; a refused one must end unanswered.
bool Post(int port, const std::string& local, const std::string& remote, const std::string& text) {
    RawConnection client = RawConnectFrom(local, port, remote);
    try {
        client.Send(Frame(text));
    } catch (const std::runtime_error&) {
        return false; // reset before all was written
    }
    // A served connection waits for this side's close after the acknowledgement.
    const std::string answer = client.Receive(16);
    if (answer == Ack) {
        return true;
    }
    EXPECT_EQ(answer, "");
    EXPECT_NE(client.LastEnding(), Ending::StillOpen);
    return false;
}

struct LoopbackCase {
    const char* what;
    const char* local;
    const char* remote;
    bool servedWhenOn;
};

const LoopbackCase kLoopbackCases[] = {
    {"own", "127.0.0.1", "127.0.0.1", true},
    {"registered", "127.0.0.98", "127.0.0.1", true},
    {"unregistered", "127.0.0.97", "127.0.0.1", false},
    {"IPv4-mapped registered", "::ffff:127.0.0.98", "::ffff:127.0.0.1", true},
    {"IPv4-mapped unregistered", "::ffff:127.0.0.97", "::ffff:127.0.0.1", false},
    {"IPv6 registered", "::1", "::1", true},
};

class GuestListOnLoopback : public ::testing::TestWithParam<bool> {};

TEST_P(GuestListOnLoopback, ServesOrClosesUnread) {
    const bool on = GetParam();
    GatedServer gated(on);
    std::vector<std::string> expected;
    int tried = 0;
    for (const LoopbackCase& c : kLoopbackCases) {
        if (std::string(c.local) == "::1" && !HasIpv6Loopback()) {
            continue;
        }
        ++tried;
        const bool served = !on || c.servedWhenOn;
        EXPECT_EQ(Post(gated.server.Port(), c.local, c.remote, c.what), served) << c.what;
        if (served) {
            expected.push_back(c.what);
        }
    }
    ASSERT_TRUE(gated.server.WaitUntilServed(tried));
    std::vector<std::string> delivered;
    for (const Delivered& message : gated.server.Messages()) {
        delivered.push_back(message.Text);
    }
    EXPECT_EQ(delivered, expected);
}

INSTANTIATE_TEST_SUITE_P(Switch, GuestListOnLoopback, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST(GuestListOnLoopback, AnAddressRegisteredLaterIsServedFromThenOn) {
    GatedServer gated(true);
    EXPECT_FALSE(Post(gated.server.Port(), "127.0.0.97", "127.0.0.1", "before"));
    gated.guests->SetRegistered(gated.guests->BeginRegistration(),
                                {*IpAddress::Parse("127.0.0.97")});
    EXPECT_TRUE(Post(gated.server.Port(), "127.0.0.97", "127.0.0.1", "after"));
    ASSERT_TRUE(gated.server.WaitForMessages(1));
    EXPECT_EQ(gated.server.Messages().size(), 1u);
    EXPECT_EQ(gated.server.Messages()[0].Text, "after");
}

TEST(FloodOnLoopback, TwentyMessagesAreServedTheRestClosedUnreadWhileAnotherHostIsServed) {
    GatedServer gated(false);
    int acknowledged = 0;
    for (int i = 0; i < 30; ++i) {
        acknowledged += Post(gated.server.Port(), "127.0.0.98", "127.0.0.1", "flood") ? 1 : 0;
    }
    EXPECT_EQ(acknowledged, 20);
    EXPECT_TRUE(Post(gated.server.Port(), "127.0.0.97", "127.0.0.1", "other host"));
    ASSERT_TRUE(gated.server.WaitUntilServed(31));
    EXPECT_EQ(gated.server.Messages().size(), 21u);
    EXPECT_EQ(gated.server.Messages().back().Text, "other host");
}

} // namespace
