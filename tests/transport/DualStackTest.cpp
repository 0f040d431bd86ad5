// The listening server on every address of both families: IPv4 and IPv6 peers reach the same
// server, and an IPv4 peer that arrives over IPv6 as ::ffff:a.b.c.d is that IPv4 address.

#include "tests/transport/LoopbackPeer.h"
#include "tests/transport/MessageServerProbe.h"
#include "transport/NMMsg.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace testing_support;

const std::string Ack = "OK              ";

std::string Frame(const std::string& from, const std::string& text) {
    char lengths[2][5];
    std::snprintf(lengths[0], sizeof lengths[0], "%.4d", static_cast<int>(from.size()));
    std::snprintf(lengths[1], sizeof lengths[1], "%.4d", static_cast<int>(text.size()));
    return lengths[0] + from + lengths[1] + text;
}

TEST(DualStack, AnIpv4PeerAndAnIpv6PeerBothReachTheServer) {
    if (!HasIpv6Loopback()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    }
    MessageServerProbe server("::");

    TNMMsg v4;
    v4.Host = "127.0.0.1";
    v4.Port = server.Port();
    v4.FromName = "four";
    EXPECT_EQ(v4.PostText("over IPv4"), Ack);
    RawConnection v6 = RawConnect(server.Port(), "::1");
    v6.Send(Frame("six", "over IPv6"));
    EXPECT_EQ(v6.Receive(16), Ack);
    v6.Close();

    ASSERT_TRUE(server.WaitForMessages(2));
    const std::vector<Delivered> messages = server.Messages();
    EXPECT_EQ(messages[0].From, "four");
    EXPECT_EQ(messages[0].SenderAddress, "127.0.0.1");
    EXPECT_EQ(messages[1].From, "six");
    EXPECT_EQ(messages[1].Text, "over IPv6");
    EXPECT_EQ(messages[1].SenderAddress, "::1");
    ASSERT_TRUE(server.WaitUntilServed(2));
    EXPECT_EQ(server.ContactAddresses(), (std::vector<std::string>{"127.0.0.1", "::1"}));
}

TEST(DualStack, AnIpv4PeerSeenOverIpv6IsShownAsItsIpv4Address) {
    MessageServerProbe server("::");
    RawConnection mapped = RawConnectFrom("::ffff:127.0.0.98", server.Port(), "::ffff:127.0.0.1");
    mapped.Send(Frame("0", "mapped"));
    EXPECT_EQ(mapped.Receive(16), Ack);

    mapped.Close();

    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(server.Messages()[0].SenderAddress, "127.0.0.98");
    // The contact handler runs on the accepting thread after the service has started, so it
    // may come after the message: wait for it.
    ASSERT_TRUE(server.WaitUntilServed(1));
    EXPECT_EQ(server.ContactAddresses(), (std::vector<std::string>{"127.0.0.98"}));
}

// Both forms of one address share its places: half the limit held by each, then neither form
// gets another, while a different address is served.
TEST(DualStack, BothFormsOfAnIpv4AddressCountAgainstOneLimit) {
    constexpr std::size_t Limit = 64;
    MessageServerProbe server("::");
    ASSERT_EQ(TNMGeneralServer::ConnectionLimits{}.PerAddress, Limit);
    std::vector<RawConnection> held;
    for (std::size_t i = 0; i < Limit / 2; ++i) {
        held.push_back(RawConnectFrom("::ffff:127.0.0.98", server.Port(), "::ffff:127.0.0.1"));
        held.push_back(RawConnectFrom("127.0.0.98", server.Port(), "127.0.0.1"));
    }
    ASSERT_TRUE(Eventually([&] { return server.Server().ServedCount() == Limit; }));

    for (const std::string form : {"127.0.0.98", "::ffff:127.0.0.98"}) {
        SCOPED_TRACE(form);
        const bool mappedForm = form.find(':') != std::string::npos;
        RawConnection over =
            RawConnectFrom(form, server.Port(), mappedForm ? "::ffff:127.0.0.1" : "127.0.0.1");
        try {
            over.Send(Frame("0", "one too many"));
        } catch (const std::runtime_error&) {
            // Already reset.
        }
        EXPECT_EQ(over.ReceiveUntilClosed(), "");
        EXPECT_NE(over.LastEnding(), Ending::StillOpen);
    }
    RawConnection other = RawConnectFrom("127.0.0.97", server.Port());
    other.Send(Frame("0", "another host"));
    EXPECT_EQ(other.Receive(16), Ack);
    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Messages()[0].Text, "another host");
}

#if defined(__x86_64__)
constexpr std::uint32_t ThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t ThisArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t ThisArchitecture = 0;
#endif

// From now on this process cannot make IPv6 sockets, as on a system without IPv6.
bool RefuseIpv6Sockets() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// In a process of its own, which the filter cannot outlive.
void ServeIpv4WithoutIpv6() {
    if (!RefuseIpv6Sockets() || socket(AF_INET6, SOCK_STREAM, 0) >= 0) {
        std::_Exit(3);
    }
    MessageServerProbe server("::");
    if (server.Port() == 0) {
        std::_Exit(1);
    }
    TNMMsg client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.FromName = "0";
    const bool delivered = client.PostText("no IPv6 here") == Ack && server.WaitForMessages(1);
    std::_Exit(delivered ? 0 : 2);
}

TEST(DualStackDeathTest, AMachineWithoutIpv6ServesIpv4) {
    if (ThisArchitecture == 0) {
        GTEST_SKIP() << "no system call filter for this architecture";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ServeIpv4WithoutIpv6(), ::testing::ExitedWithCode(0), "");
}

} // namespace
