#include "tests/transport/FailureText.h"
#include "tests/transport/LoopbackPeer.h"
#include "tests/transport/MessageServerProbe.h"
#include "transport/NMMsg.h"
#include "transport/Powersock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace testing_support;

// A connected object and the raw other end of its connection.
class ConnectedPair : public ::testing::Test {
protected:
    void SetUp() override {
        socket_.Host = "127.0.0.1";
        socket_.Port = listener_.Port();
        socket_.Connect();
        peer_ = listener_.Accept();
    }

    RawListener listener_;
    TPowersock socket_;
    RawConnection peer_;
};

TEST_F(ConnectedPair, ReadTakesExactlyTheCountAndKeepsTheRest) {
    peer_.Send("0123456789ABCDEFGHIJ");
    EXPECT_EQ(socket_.Read(16), "0123456789ABCDEF");
    EXPECT_EQ(socket_.Read(0), "GHIJ");
    EXPECT_EQ(socket_.Read(0), "");
}

TEST_F(ConnectedPair, ReadWaitsForBytesThatComeInPieces) {
    std::thread sender([&] { peer_.SendByteByByte("abcdef"); });
    EXPECT_EQ(socket_.Read(6), "abcdef");
    sender.join();
}

TEST_F(ConnectedPair, ReadOfNothingReturnsAtOnce) {
    EXPECT_EQ(socket_.Read(0), "");
}

TEST_F(ConnectedPair, ReadCountMustFitSixteenBits) {
    EXPECT_THROW(socket_.Read(-1), std::out_of_range);
    EXPECT_THROW(socket_.Read(65536), std::out_of_range);
}

struct WriteCase {
    const char* name;
    std::string text;
    std::string arrives;
};

class WriteTable : public ConnectedPair, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTable, SendsUpToTheFirstZeroByteAndAtMost16385Bytes) {
    socket_.Write(GetParam().text);
    socket_.Disconnect();
    EXPECT_EQ(peer_.ReceiveUntilClosed(), GetParam().arrives);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WriteTable,
    ::testing::Values(WriteCase{"Plain", "hello", "hello"},
                      WriteCase{"ZeroByte", std::string("ab\0cd", 5), "ab"},
                      WriteCase{"Empty", "", ""},
                      WriteCase{"LeadingZeroByte", std::string("\0abc", 4), ""},
                      WriteCase{"Longest", std::string(16385, 'x'), std::string(16385, 'x')},
                      WriteCase{"TooLong", std::string(20000, 'y'), std::string(16385, 'y')}),
    [](const auto& info) { return std::string(info.param.name); });

struct PeerEndCase {
    const char* name;
    bool reset;
    const char* failure;
};

class PeerEndsDuringRead : public ConnectedPair,
                           public ::testing::WithParamInterface<PeerEndCase> {};

TEST_P(PeerEndsDuringRead, TheReadFailsAndWhatCameStaysBuffered) {
    peer_.Send("12345");
    std::thread closer([&] {
        // Ends the connection while the read below waits for more.
        if (GetParam().reset) {
            peer_.Reset();
        } else {
            peer_.Close();
        }
    });
    const std::string failure = FailureOf([&] { socket_.Read(16); });
    closer.join();

    EXPECT_EQ(failure, GetParam().failure);
    EXPECT_FALSE(socket_.Connected());
    if (!GetParam().reset) {
        EXPECT_EQ(socket_.Read(0), "12345");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PeerEndsDuringRead,
    ::testing::Values(PeerEndCase{"OrderlyClose", false,
                                  "ESockError: 10057:Socket is not connected"},
                      PeerEndCase{"Reset", true, "ESockError: 10054:Connection reset by peer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectedPair, WritingToAResetConnectionFails) {
    peer_.Reset();
    const std::string chunk(16385, 'z');
    std::string failure;
    for (int attempt = 0; attempt < 100 && failure.empty(); ++attempt) {
        failure = FailureOf([&] { socket_.Write(chunk); });
    }
    EXPECT_NE(failure.find("ESockError: 1005"), std::string::npos) << failure;
}

TEST_F(ConnectedPair, TransactionWritesALineAndReadsTheReplyLine) {
    std::thread server([&] {
        if (peer_.Receive(6) == "HELO\r\n") {
            peer_.Send("250 fine\r\nrest");
        }
    });
    StatusLog log(socket_, 1);
    EXPECT_EQ(socket_.Transaction("HELO"), "250 fine\r\n");
    server.join();
    EXPECT_EQ(socket_.ReplyNumber(), 250);
    EXPECT_EQ(socket_.LastReply(), "250 fine\r\n");
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"250 fine\r\n"});
    EXPECT_EQ(socket_.Read(0), "rest");
}

TEST_F(ConnectedPair, ReadLnCancelledFromAnotherThread) {
    StatusLog log(socket_);
    log.CancelAt("ReadLn");
    EXPECT_EQ(FailureOf([&] { socket_.ReadLn(); }), "EAbortError: Socket readln aborted");
}

struct LevelCase {
    int level;
    std::vector<std::string> reported;
};

class ReportLevels : public ConnectedPair, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(ReportLevels, AWriteReportsOnlyUpToTheLevel) {
    StatusLog log(socket_, GetParam().level);
    socket_.Write("x");
    EXPECT_EQ(log.Texts(), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ReportLevels,
    ::testing::Values(LevelCase{0, {}}, LevelCase{3, {}}, LevelCase{4, {"Sending Buffer"}},
                      LevelCase{8, {"Write", "Sending Buffer", "WriteFromStream"}}),
    [](const auto& info) { return "Level" + std::to_string(info.param.level); });

TEST(Reports, ErrorsAreCheckedAtLevel16) {
    TPowersock socket;
    StatusLog log(socket, 16);
    EXPECT_THROW(socket.Read(1), ESockError);
    EXPECT_TRUE(log.Contains("Checking Error In Error Manager"));
    EXPECT_TRUE(log.Contains("Looking Up Error Message"));
    EXPECT_EQ(socket.Status(), log.Texts().back());
}

// The client's first socket closes by reset, later ones in order; both end the exchange.
TEST(PostText, FirstPostClosesByResetLaterPostsInOrder) {
    RawListener listener;
    TNMMsg client;
    client.Host = "127.0.0.1";
    client.Port = listener.Port();
    client.FromName = "1";
    for (const Ending expected : {Ending::Reset, Ending::Closed}) {
        std::string received;
        Ending ending = Ending::Data;
        std::thread peer([&] {
            RawConnection connection = listener.Accept();
            received = connection.Receive(12);
            // The content is not examined: any 16 bytes are the answer.
            connection.Send("NG  0123456789AB");
            connection.ReceiveUntilClosed();
            ending = connection.LastEnding();
        });
        EXPECT_EQ(client.PostText("abc"), "NG  0123456789AB");
        peer.join();
        EXPECT_EQ(received, "000110003abc");
        EXPECT_EQ(ending, expected);
    }
}

TEST(PostText, MessageSentFiresAfterBothWrites) {
    RawListener listener;
    TNMMsg client;
    client.Host = "127.0.0.1";
    client.Port = listener.Port();
    std::thread peer([&] {
        RawConnection connection = listener.Accept();
        if (connection.Receive(8) == "00000000") {
            connection.Send("OK              ");
        }
        connection.ReceiveUntilClosed();
    });
    int sent = 0;
    client.OnMessageSent = [&](TNMMsg* sender) {
        EXPECT_EQ(sender, &client);
        ++sent;
    };
    client.PostText("");
    peer.join();
    EXPECT_EQ(sent, 1);
}

struct TooLongCase {
    const char* name;
    std::size_t fromBytes;
    std::size_t textBytes;
};

class TooLongField : public ::testing::TestWithParam<TooLongCase> {};

TEST_P(TooLongField, IsRefusedBeforeConnecting) {
    auto resolver = std::make_shared<AnsweringResolver>("127.0.0.1");
    TNMMsg client;
    client.SetHostResolver(resolver);
    client.Host = "peer.invalid";
    client.FromName = std::string(GetParam().fromBytes, 'n');
    StatusLog log(client);

    EXPECT_EQ(FailureOf([&] { client.PostText(std::string(GetParam().textBytes, 't')); }),
              "ESockError: Message too long");
    EXPECT_TRUE(resolver->Names().empty());
    EXPECT_FALSE(log.Contains("Connecting"));
}

INSTANTIATE_TEST_SUITE_P(Fields, TooLongField,
                         ::testing::Values(TooLongCase{"Text", 1, 10000},
                                           TooLongCase{"Sender", 10000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PostText, ReceiverClosingWithoutAnswerIsAFailedPost) {
    RawListener listener;
    TNMMsg client;
    client.Host = "127.0.0.1";
    client.Port = listener.Port();
    std::thread peer([&] {
        RawConnection connection = listener.Accept();
        connection.Receive(8);
        connection.Close();
    });
    EXPECT_EQ(FailureOf([&] { client.PostText(""); }), "ESockError: 10057:Socket is not connected");
    peer.join();
    EXPECT_FALSE(client.Connected());
}

TEST(PostText, BytesAPeerSentBeyondItsAnswerAreNotTheNextPeersAnswer) {
    RawListener chatty;
    RawListener silent;
    TNMMsg client;
    client.Host = "127.0.0.1";
    std::thread peers([&] {
        RawConnection first = chatty.Accept();
        first.Receive(8);
        first.Send(std::string("OK              ") + "OK              ");
        first.ReceiveUntilClosed();
        RawConnection second = silent.Accept();
        second.Receive(8);
        second.Close(); // never answers
    });
    client.Port = chatty.Port();
    EXPECT_EQ(client.PostText(""), "OK              ");
    client.Port = silent.Port();
    EXPECT_EQ(FailureOf([&] { client.PostText(""); }), "ESockError: 10057:Socket is not connected");
    peers.join();
}

} // namespace

namespace {

// A peer that takes the message and never answers: the post ends within its TimeOut, and the
// same client posts again afterwards.
TEST(PostText, APeerThatNeverAnswersTimesOutWithinTheTimeOut) {
    RawListener quiet;
    MessageServerProbe live;
    TNMMsg client;
    client.Host = "127.0.0.1";
    client.Port = quiet.Port();
    client.TimeOut = 300;
    std::thread peer([&] {
        RawConnection connection = quiet.Accept();
        connection.Receive(8);
        connection.ReceiveUntilClosed(); // no answer, open until the client gives up
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf([&] { client.PostText(""); }), "ESockError: 10060:Connection timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    peer.join();
    EXPECT_FALSE(client.Connected());

    client.Port = live.Port();
    EXPECT_EQ(client.PostText("again"), "OK              ");
    ASSERT_TRUE(live.WaitForMessages(1));
}

// A write stops at a zero byte; the length field must say as much, or both sides would wait.
TEST(PostText, AFieldEndsAtItsFirstZeroByte) {
    MessageServerProbe server;
    TNMMsg client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.TimeOut = 5000;
    client.FromName = std::string("ta\0ro", 5);
    EXPECT_EQ(client.PostText(std::string("ab\0cd", 5)), "OK              ");
    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(server.Messages()[0].From, "ta");
    EXPECT_EQ(server.Messages()[0].Text, "ab");
}

// The listener closes by reset; the connections it serves close in order after the client.
TEST(MessageServerClose, ServedConnectionsCloseInOrder) {
    MessageServerProbe server;
    RawConnection client = RawConnect(server.Port());
    client.Send("00000000");
    EXPECT_EQ(client.Receive(16), "OK              ");
    ASSERT_TRUE(server.WaitForMessages(1));
    server.Destroy(); // cancels the service that waits for the client's close
    client.ReceiveUntilClosed();
    EXPECT_EQ(client.LastEnding(), Ending::Closed);
}

} // namespace
