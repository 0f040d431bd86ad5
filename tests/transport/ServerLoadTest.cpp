#include "tests/transport/FailureText.h"
#include "tests/transport/LoopbackPeer.h"
#include "tests/transport/MessageServerProbe.h"
#include "transport/NMMsg.h"
#include "transport/OpenFilesLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testing_support;

const std::string Ack = "OK              ";

std::vector<std::string> DeliveredTexts(const MessageServerProbe& server) {
    std::vector<std::string> texts;
    for (const Delivered& message : server.Messages()) {
        texts.push_back(message.Text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Each sender thread posts its share through a client of its own; gives the texts it posted.
std::vector<std::string> PostConcurrently(int port, int senders, int postsEach,
                                          const std::string& prefix) {
    std::vector<std::vector<std::string>> posted(static_cast<std::size_t>(senders));
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([&, s] {
            TNMMsg client;
            client.Host = "127.0.0.1";
            client.Port = port;
            client.FromName = "0";
            for (int p = 0; p < postsEach; ++p) {
                const std::string text = prefix + std::to_string(s) + "-" + std::to_string(p);
                EXPECT_EQ(FailureOf([&] { EXPECT_EQ(client.PostText(text), Ack); }), "");
                posted[static_cast<std::size_t>(s)].push_back(text);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<std::string> all;
    for (const auto& share : posted) {
        all.insert(all.end(), share.begin(), share.end());
    }
    std::sort(all.begin(), all.end());
    return all;
}

std::size_t ThreadsOfThisProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Whether the other side has closed (or reset) the connection; an open one shows nothing.
bool ClosedByServer(const RawConnection& connection) {
    pollfd watched{connection.Descriptor(), POLLIN, 0};
    return poll(&watched, 1, 0) > 0;
}

// Under ThreadSanitizer a connection costs much more; fewer show the same interleavings there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SONORITE_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(SONORITE_THREAD_SANITIZER)
constexpr int Idle = 1000;
#else
constexpr int Idle = 3000;
#endif
constexpr std::size_t HeldPerAddress = 64;
// The flood's thousands of local ports are taken on an address no other test gives its peers,
// so a peer listening on 127.0.0.2 in a test running beside this one never finds its port taken.
const char* const kFloodingHost = "127.0.0.99";

// One host floods the server with idle connections while another posts: the flood holds only its
// own share, and every post is acknowledged and delivered.
TEST(ServerLoad, ThousandsOfIdleConnectionsFromOneHostDoNotSilenceAnother) {
    // The client ends of the idle connections are this process's too.
    ASSERT_GE(sonorite::RaiseOpenFilesLimit(), Idle + 512);
    MessageServerProbe server;
    const std::size_t threadsBefore = ThreadsOfThisProcess();

    std::vector<RawConnection> idle;
    // On a loaded machine the server may accept a connection over the limit and reset it before
    // the client's connect() has returned; that connect then reports the reset. Such a
    // connection was taken and closed at once, as the others over the limit are.
    int resetBeforeConnected = 0;
    std::string floodFailure;
    std::thread flood([&] {
        for (int i = 0; i < Idle && floodFailure.empty(); ++i) {
            try {
                idle.push_back(RawConnectFrom(kFloodingHost, server.Port()));
            } catch (const std::exception& error) {
                if (std::string(error.what()).find("reset") != std::string::npos) {
                    ++resetBeforeConnected;
                } else {
                    floodFailure = error.what();
                }
            }
        }
    });
    const std::vector<std::string> posted = PostConcurrently(server.Port(), 4, 50, "real ");
    flood.join();
    ASSERT_EQ(floodFailure, "");

    ASSERT_TRUE(server.WaitForMessages(posted.size()));
    EXPECT_EQ(DeliveredTexts(server), posted);
    // Every connection was taken; all but the held ones were closed at once.
    ASSERT_TRUE(Eventually(
        [&] { return server.Contacts() == Idle + static_cast<int>(posted.size()); }, 60s));
    ASSERT_TRUE(Eventually([&] { return server.Server().ServedCount() == HeldPerAddress; }));
    EXPECT_TRUE(Eventually([&] {
        return std::count_if(idle.begin(), idle.end(), ClosedByServer) + resetBeforeConnected ==
               Idle - HeldPerAddress;
    }));
    // A service thread for each held connection, a few waiting for the next one.
    EXPECT_LE(ThreadsOfThisProcess(), threadsBefore + HeldPerAddress + 8);

    idle.clear();
    EXPECT_TRUE(Eventually([&] { return server.Server().ServedCount() == 0; }));
}

// Service threads wait a while for the next connection, but a burst must not leave its threads
// behind for ever.
TEST(ServerLoad, ServiceThreadsOfABurstEndOnceIdle) {
    MessageServerProbe server;
    const std::size_t before = ThreadsOfThisProcess();
    constexpr int Burst = 40;
    std::vector<RawConnection> held;
    for (int i = 0; i < Burst; ++i) {
        held.push_back(RawConnect(server.Port()));
    }
    ASSERT_TRUE(Eventually([&] { return server.Server().ServedCount() == Burst; }, 60s));
    EXPECT_GE(ThreadsOfThisProcess(), before + Burst);
    held.clear();
    ASSERT_TRUE(server.WaitUntilServed(Burst));

    EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() <= before; }, 30s));
    const std::vector<std::string> posted = PostConcurrently(server.Port(), 2, 3, "after ");
    ASSERT_TRUE(server.WaitForMessages(posted.size()));
    EXPECT_EQ(DeliveredTexts(server), posted);
}

TEST(ServerLoad, TwoHundredConcurrentPostsAreDeliveredOnceEach) {
    // Ten clients on one address, each opening its next connection as soon as it has its
    // acknowledgement: on a starved machine the server notices their closes late, and the
    // per-address limit (tested above) would turn the later ones away. Here only concurrency
    // is tested.
    MessageServerProbe server("127.0.0.1", 0, false);
    server.Server().SetConnectionLimits({.PerAddress = 1000});
    server.Start();

    const std::vector<std::string> posted = PostConcurrently(server.Port(), 10, 20, "post ");

    ASSERT_EQ(posted.size(), 200u);
    ASSERT_TRUE(server.WaitUntilServed(200));
    EXPECT_EQ(DeliveredTexts(server), posted);
}

enum class Fault { HalfWrittenClosed, HalfWrittenReset, BadLength, ResetAtOnce, ClosedAtOnce };

// A client that breaks the exchange in one way or another; none of them delivers anything.
void Misbehave(int port, Fault fault) {
    RawConnection client = RawConnect(port);
    switch (fault) {
    case Fault::HalfWrittenClosed:
        client.Send("0009broken");
        client.Close();
        break;
    case Fault::HalfWrittenReset:
        client.Send("00060003ab");
        client.Reset();
        break;
    case Fault::BadLength:
        client.Send("0x1g0005wrong");
        client.ReceiveUntilClosed();
        break;
    case Fault::ResetAtOnce:
        client.Reset();
        break;
    case Fault::ClosedAtOnce:
        client.Close();
        break;
    }
}

TEST(ServerLoad, BrokenClientsBetweenGoodMessagesLoseNothing) {
    constexpr int FaultThreads = 4;
    constexpr int FaultsEach = 10;
    const Fault faults[] = {Fault::HalfWrittenClosed, Fault::HalfWrittenReset, Fault::BadLength,
                            Fault::ResetAtOnce, Fault::ClosedAtOnce};
    MessageServerProbe server;
    std::vector<std::thread> breakers;
    for (int t = 0; t < FaultThreads; ++t) {
        breakers.emplace_back([&, t] {
            for (int i = 0; i < FaultsEach; ++i) {
                Misbehave(server.Port(), faults[(t + i) % std::size(faults)]);
            }
        });
    }
    const std::vector<std::string> posted = PostConcurrently(server.Port(), 4, 10, "good ");
    for (std::thread& thread : breakers) {
        thread.join();
    }

    ASSERT_TRUE(
        server.WaitUntilServed(FaultThreads * FaultsEach + static_cast<int>(posted.size())));
    EXPECT_EQ(DeliveredTexts(server), posted);
}

} // namespace
