/*
 * Runs a real message server on loopback and checks delivery, acknowledgement, concurrency,
 * cancellation and recovery from failures. TNMMsg plays the well-behaved client, while
 * RawConnection sends arbitrary bytes and observes how the connection ends. Deliveries happen on
 * service threads, so tests wait on the probe before they judge its records. A test that needs its
 * own InHandler creates the probe unstarted, sets the handler and then calls Start(), so no
 * service can run while it is being assigned.
 */
#include "tests/transport/FailureText.h"
#include "tests/transport/LoopbackPeer.h"
#include "tests/transport/MessageServerProbe.h"
#include "transport/NMMSGServ.h"
#include "transport/NMMsg.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace testing_support;

// The reply has a fixed width of 16 bytes, "OK" filled up with blanks, which is why raw clients
// ask for exactly 16.
const std::string Ack = "OK              ";
// あいう in code page 932
const std::string ThreeFullWidth = "\x82\xa0\x82\xa2\x82\xa4";

// Makes one connection per call and returns the server's reply. A failure leaves as an exception,
// which the tests for refused connections rely on.
std::string PostTo(int port, const std::string& from, const std::string& text,
                   const std::string& address = "127.0.0.1") {
    TNMMsg client;
    client.Host = address;
    client.Port = port;
    client.FromName = from;
    return client.PostText(text);
}

TEST(MessageServer, DeliversOnAServiceThreadThroughItsOwnPerConnectionObject) {
    MessageServerProbe server;

    EXPECT_EQ(PostTo(server.Port(), "1", "abc"), Ack);

    // The contact is reported after the service started, so possibly after the delivery.
    ASSERT_TRUE(server.WaitUntilServed(1));
    const Delivered message = server.Messages()[0];
    EXPECT_EQ(message.From, "1");
    EXPECT_EQ(message.Text, "abc");
    EXPECT_NE(message.Sender, &server.Server());
    EXPECT_NE(message.Thread, std::this_thread::get_id());
    EXPECT_NE(message.Thread, server.AcceptThread());
    // The contact handler is given the listening server, so what it changes stays there; the
    // per-connection object keeps its own values.
    EXPECT_EQ(server.ContactSender(), &server.Server());
    // The probe's contact handler writes 43210 and 3 into the listening server; the zeros here
    // show that neither value reached the object serving this connection.
    EXPECT_EQ(message.SenderTimeOut, 0);
    EXPECT_EQ(message.SenderReportLevel, 0);
    EXPECT_FALSE(message.SenderHasHandler);
}

// How the client finishes its side. Complete frames wait for the acknowledgement, frames with an
// unreadable length wait for the server to hang up, and truncated ones leave at once by an orderly
// close or a reset.
enum class End {
    ReadAckThenClose,
    ReadAckThenReset,
    ExpectServerToClose,
    CloseWithoutWaiting,
    ResetWithoutWaiting,
};

struct FrameCase {
    const char* name;
    std::string bytes;
    bool byteByByte;
    End end;
    // Sender and text the handler must receive, or nullopt when it must not be called at all.
    std::optional<std::pair<std::string, std::string>> delivered;
};

class ReceivedFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReceivedFrames, AreAcknowledgedAndDeliveredOrDroppedQuietly) {
    MessageServerProbe server;
    RawConnection client = RawConnect(server.Port());
    // Sending single bytes makes the server assemble fields from several partial reads.
    if (GetParam().byteByByte) {
        client.SendByteByByte(GetParam().bytes);
    } else {
        client.Send(GetParam().bytes);
    }
    switch (GetParam().end) {
    case End::ReadAckThenClose:
    case End::ReadAckThenReset:
        EXPECT_EQ(client.Receive(16), Ack);
        GetParam().end == End::ReadAckThenReset ? client.Reset() : client.Close();
        break;
    case End::ExpectServerToClose:
        // The empty string shows that no acknowledgement came before the end, and the next check
        // tells a real close from a wait that merely ran out.
        EXPECT_EQ(client.ReceiveUntilClosed(), "");
        EXPECT_NE(client.LastEnding(), Ending::StillOpen);
        break;
    case End::CloseWithoutWaiting:
        client.Close();
        break;
    case End::ResetWithoutWaiting:
        client.Reset();
        break;
    }

    // Once the service is released no late delivery can follow, so an empty list is final and not
    // just early.
    ASSERT_TRUE(server.WaitUntilServed(1));
    const std::vector<Delivered> messages = server.Messages();
    if (GetParam().delivered) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].From, GetParam().delivered->first);
        EXPECT_EQ(messages[0].Text, GetParam().delivered->second);
    } else {
        EXPECT_TRUE(messages.empty());
    }
}

using Fields = std::pair<std::string, std::string>;

// Some literals are split because a hexadecimal escape swallows each hexadecimal digit after it:
// "\x50" directly followed by "1" would be a single escape. In "-001$003abc" the first length is
// -1, giving an empty sender, and "$003" is 3, giving "abc". "000111 23abc" reads sender "1" and
// then fails on "1 23". "0005ab" lacks three sender bytes, and "00011000" stops after three
// characters of its second length.
INSTANTIATE_TEST_SUITE_P(
    Frames, ReceivedFrames,
    ::testing::Values(
        FrameCase{"WorkedExample", "000110003abc", false, End::ReadAckThenClose,
                  Fields{"1", "abc"}},
        FrameCase{"ByteByByte", "000110003abc", true, End::ReadAckThenClose, Fields{"1", "abc"}},
        FrameCase{"EmptyFields", "00000000", false, End::ReadAckThenClose, Fields{"", ""}},
        FrameCase{"LongestText",
                  "0000"
                  "9999" +
                      std::string(9999, 't'),
                  false, End::ReadAckThenClose, Fields{"", std::string(9999, 't')}},
        FrameCase{"DoubleByteLengthsCountBytes",
                  "0002\x82\xa0"
                  "0006" +
                      ThreeFullWidth,
                  false, End::ReadAckThenClose, Fields{"\x82\xa0", ThreeFullWidth}},
        FrameCase{"TrailingBytesAreIgnored",
                  "000110003abc"
                  "more bytes",
                  false, End::ReadAckThenClose, Fields{"1", "abc"}},
        FrameCase{"ResetAfterTheAcknowledgement", "000110003abc", false, End::ReadAckThenReset,
                  Fields{"1", "abc"}},
        FrameCase{"NegativeAndHexadecimalLengths", "-001$003abc", false, End::ReadAckThenClose,
                  Fields{"", "abc"}},
        FrameCase{"LettersForTheFirstLength", "abcd0003abc", false, End::ExpectServerToClose,
                  std::nullopt},
        FrameCase{"SpaceInsideTheSecondLength", "000111 23abc", false, End::ExpectServerToClose,
                  std::nullopt},
        FrameCase{"FullWidthDigitsForALength",
                  "\x82\x4f\x82\x50"
                  "1",
                  false, End::ExpectServerToClose, std::nullopt},
        FrameCase{"HalfWrittenThenClosed", "0005ab", false, End::CloseWithoutWaiting, std::nullopt},
        FrameCase{"HalfWrittenThenReset", "00011000", false, End::ResetWithoutWaiting,
                  std::nullopt},
        FrameCase{"ClosedWithoutAByte", "", false, End::CloseWithoutWaiting, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The handler has the message before its sender hears "OK": what the handler keeps (the window's
// journal) holds every acknowledged message, and a failing handler leaves it unacknowledged.
TEST(MessageServer, AcknowledgesOnlyAfterTheHandlerHasReturned) {
    MessageServerProbe server("127.0.0.1", 0, false);
    Flag entered;
    Flag release;
    server.InHandler = [&] {
        entered.Set();
        release.WaitFor();
    };
    server.Start();
    RawConnection client = RawConnect(server.Port());
    client.Send("000110003abc");
    ASSERT_TRUE(entered.WaitFor());
    // The handler is known to be blocked here, so 300 ms of silence on an open connection shows
    // that the acknowledgement waits for it.
    EXPECT_EQ(client.Receive(16, 300ms), "");
    EXPECT_EQ(client.LastEnding(), Ending::StillOpen);
    release.Set();
    EXPECT_EQ(client.Receive(16), Ack);
    client.Close();
    ASSERT_TRUE(server.WaitUntilServed(1));
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(MessageServer, AFailingHandlerLeavesTheMessageUnacknowledged) {
    MessageServerProbe server("127.0.0.1", 0, false);
    // Throws before the probe records anything; the client must see the connection end with no
    // reply.
    server.InHandler = [] { throw std::runtime_error("the journal failed"); };
    server.Start();
    RawConnection client = RawConnect(server.Port());
    client.Send("000110003abc");
    EXPECT_EQ(client.ReceiveUntilClosed(), "");
    EXPECT_NE(client.LastEnding(), Ending::StillOpen);
}

TEST(MessageServer, KeepsTheConnectionUntilTheClientCloses) {
    MessageServerProbe server;
    RawConnection client = RawConnect(server.Port());
    client.Send("000110003abc");
    EXPECT_EQ(client.Receive(16), Ack);
    ASSERT_TRUE(server.WaitForMessages(1));

    // Nothing more comes and the server does not close first.
    EXPECT_EQ(client.Receive(1, 200ms), "");
    EXPECT_EQ(client.LastEnding(), Ending::StillOpen);
    // The service is still counted after the acknowledgement, because it lasts until the client
    // closes.
    EXPECT_EQ(server.Server().ServedCount(), 1u);

    client.Close();
    EXPECT_TRUE(server.WaitUntilServed(1));
}

TEST(MessageServer, TwoClientsAtTheSameMomentAreHandledAtTheSameTime) {
    MessageServerProbe server("127.0.0.1", 0, false);
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    std::atomic<int> overlapped{0};
    server.InHandler = [&] {
        std::unique_lock hold(lock);
        ++inside;
        changed.notify_all();
        // Each handler waits until both have entered, and the wait gives up the mutex so that the
        // second can get in. The counter inside is not lowered: if services ran one after the
        // other, the first would time out with inside at 1 and the second would pass at once,
        // leaving overlapped at 1. Only a true overlap yields 2.
        if (changed.wait_for(hold, Patience, [&] { return inside >= 2; })) {
            ++overlapped;
        }
    };
    server.Start();

    std::thread first([&] { EXPECT_EQ(PostTo(server.Port(), "a", "first"), Ack); });
    std::thread second([&] { EXPECT_EQ(PostTo(server.Port(), "b", "second"), Ack); });
    first.join();
    second.join();

    ASSERT_TRUE(server.WaitForMessages(2));
    EXPECT_EQ(overlapped, 2);
    const auto messages = server.Messages();
    EXPECT_NE(messages[0].Thread, messages[1].Thread);
}

TEST(MessageServer, ClientContactFiresOncePerConnection) {
    MessageServerProbe server;
    const int port = server.Port();
    for (int i = 0; i < 3; ++i) {
        PostTo(port, "0", "good " + std::to_string(i));
    }
    RawConnect(port).Close();
    RawConnection bad = RawConnect(port);
    // The first four characters, "what", are no length, so the server ends this connection itself.
    bad.Send("what?");
    bad.ReceiveUntilClosed();
    // Three good messages, one connection closed without a byte and one bad frame make five
    // contacts.
    ASSERT_TRUE(server.WaitUntilServed(5));

    // Destroying the server joins its threads, so a surplus contact can no longer arrive after the
    // count is read.
    server.Destroy();
    EXPECT_EQ(server.Contacts(), 5);
}

TEST(MessageServer, AnIdleClientHoldsOnlyItsOwnService) {
    MessageServerProbe server;
    RawConnection idle = RawConnect(server.Port());
    // Waits until the idle connection has its service, so the message below really is handled
    // beside it.
    ASSERT_TRUE(Eventually([&] { return server.Server().ServedCount() == 1; }));

    EXPECT_EQ(PostTo(server.Port(), "0", "meanwhile"), Ack);
    ASSERT_TRUE(server.WaitForMessages(1));
    // The second contact must be counted and its service released, leaving the idle one as the
    // single service still running.
    ASSERT_TRUE(
        Eventually([&] { return server.Contacts() == 2 && server.Server().ServedCount() == 1; }));

    idle.Close();
    EXPECT_TRUE(server.WaitUntilServed(2));
}

// Before accepting starts the port is held but takes no connection: a peer is refused at once
// instead of waiting, unanswered, in a queue nobody serves yet.
TEST(MessageServer, BeforeAcceptingStartsThePortIsHeldAndRefusesPeers) {
    MessageServerProbe server("127.0.0.1", 0, false);
    ASSERT_NE(server.Port(), 0);
    EXPECT_THROW(RawConnect(server.Port()), std::exception);
    EXPECT_EQ(FailureOf([&] { PostTo(server.Port(), "0", "abc"); }),
              "ESockError: Connection Failed");
    EXPECT_EQ(server.Contacts(), 0);

    // Nobody else can listen on it meanwhile.
    const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The same loopback address and port as the server, in network byte order; binding must fail
    // although the server is not accepting yet.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(other);

    server.Start();
    // Uses the same port as before, so starting turns the refusal into service without a change of
    // address.
    EXPECT_EQ(PostTo(server.Port(), "0", "abc"), Ack);
    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(server.Messages()[0].Text, "abc");
}

TEST(MessageServer, ListensWithTheLongestQueueTheSystemAllows) {
    MessageServerProbe server("127.0.0.1", 0, false);
    server.Start();
    tcp_info info{};
    socklen_t size = sizeof info;
    ASSERT_EQ(getsockopt(server.Server().SocketHandle(), IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    // Stays in force if the file cannot be opened, because the failed read then leaves the
    // variable untouched.
    unsigned systemMaximum = SOMAXCONN;
    std::ifstream("/proc/sys/net/core/somaxconn") >> systemMaximum;
    // For a listening socket this field holds the length of its accept queue.
    EXPECT_EQ(info.tcpi_sacked, std::min<unsigned>(SOMAXCONN, systemMaximum));
}

TEST(MessageServer, AbortCancelsEveryServiceAndTheServerGoesOn) {
    MessageServerProbe server;
    RawConnection idle = RawConnect(server.Port());
    RawConnection halfWritten = RawConnect(server.Port());
    // Announces three bytes and sends one, so this service is stuck inside a field while the idle
    // one still waits for its first length.
    halfWritten.Send("0003a");
    // Both services must exist before Abort(), otherwise a connection not yet taken could escape
    // the cancellation.
    ASSERT_TRUE(Eventually([&] { return server.Server().ServedCount() == 2; }));

    server.Server().Abort();

    for (RawConnection* client : {&idle, &halfWritten}) {
        EXPECT_EQ(client->ReceiveUntilClosed(), "");
        EXPECT_NE(client->LastEnding(), Ending::StillOpen);
    }
    EXPECT_TRUE(server.WaitUntilServed(2));
    // A fresh connection is served, so the abort ended the running services but not the accepting.
    EXPECT_EQ(PostTo(server.Port(), "0", "after"), Ack);
    EXPECT_TRUE(server.WaitForMessages(1));
}

// The three places where a service can be held up when destruction begins: reading an unfinished
// frame, waiting for the client to hang up after the acknowledgement, and running the handler.
enum class Moment { WaitingForTheFrame, WaitingForTheClose, InsideTheHandler };

class DestroyingTheServer : public ::testing::TestWithParam<Moment> {};

TEST_P(DestroyingTheServer, CancelsAndJoinsTheServiceAndClosesItsConnection) {
    MessageServerProbe server("127.0.0.1", 0, false);
    Flag entered;
    Flag release;
    if (GetParam() == Moment::InsideTheHandler) {
        server.InHandler = [&] {
            entered.Set();
            release.WaitFor();
        };
    }
    server.Start();
    RawConnection client = RawConnect(server.Port());
    // Number of messages the probe must hold at the end, depending on how far the service got.
    std::size_t delivered = 0;
    switch (GetParam()) {
    case Moment::WaitingForTheFrame:
        client.Send("0003ab");
        // A contact is reported after its service has started, so from here on there is a service
        // to cancel.
        ASSERT_TRUE(Eventually([&] { return server.Contacts() == 1; }));
        break;
    case Moment::WaitingForTheClose:
        // Two zero lengths form a complete message with empty sender and text, enough to reach the
        // acknowledgement.
        client.Send("00000000");
        ASSERT_EQ(client.Receive(16), Ack);
        ASSERT_TRUE(server.WaitForMessages(1));
        delivered = 1;
        break;
    case Moment::InsideTheHandler:
        // The acknowledgement waits for the handler; a cancelled service never sends it.
        client.Send("00000000");
        ASSERT_TRUE(entered.WaitFor());
        // Cancelling does not interrupt a running handler: once released, it goes on to record its
        // message, although the client gets no reply.
        delivered = 1;
        break;
    }

    std::atomic<bool> destroying{false};
    std::atomic<bool> destroyed{false};
    // Destruction runs on its own thread because it blocks while the handler is held, and this
    // thread has to release that handler.
    std::thread destroyer([&] {
        destroying = true;
        server.Destroy();
        destroyed = true;
    });
    if (GetParam() == Moment::InsideTheHandler) {
        // The handler still runs, so the destruction, once begun, must wait for it however long
        // it is held; a destruction that does not wait ends within microseconds.
        ASSERT_TRUE(Eventually([&] { return destroying.load(); }));
        EXPECT_FALSE(Eventually([&] { return destroyed.load(); }, std::chrono::milliseconds(300)));
        // Must come before the join below, since the destruction cannot finish while the handler
        // waits for this flag.
        release.Set();
    }
    destroyer.join();

    EXPECT_EQ(client.ReceiveUntilClosed(), "");
    EXPECT_NE(client.LastEnding(), Ending::StillOpen);
    // Still readable after Destroy(), as the records belong to the probe and not to the server.
    EXPECT_EQ(server.Messages().size(), delivered);
}

INSTANTIATE_TEST_SUITE_P(Moments, DestroyingTheServer,
                         ::testing::Values(Moment::WaitingForTheFrame, Moment::WaitingForTheClose,
                                           Moment::InsideTheHandler));

TEST(MessageServer, AFailedListenIsSilentAndServesNothing) {
    MessageServerProbe first;
    MessageServerProbe second("127.0.0.1", first.Port());
    // A server that could not take its port reports 0. The constructor above did not throw, so
    // this is how the failure shows.
    EXPECT_EQ(second.Port(), 0);

    EXPECT_EQ(PostTo(first.Port(), "0", "to the first"), Ack);
    ASSERT_TRUE(first.WaitForMessages(1));
    EXPECT_EQ(second.Contacts(), 0);
}

TEST(MessageServer, ServersOnTwoLoopbackAddressesShareAPort) {
    MessageServerProbe first("127.0.0.1");
    // Asks for the port the system picked for the first server; the differing address is what lets
    // both hold it.
    MessageServerProbe second("127.0.0.2", first.Port());
    ASSERT_EQ(second.Port(), first.Port());

    EXPECT_EQ(PostTo(first.Port(), "0", "one", "127.0.0.1"), Ack);
    EXPECT_EQ(PostTo(first.Port(), "0", "two", "127.0.0.2"), Ack);

    ASSERT_TRUE(first.WaitForMessages(1));
    ASSERT_TRUE(second.WaitForMessages(1));
    EXPECT_EQ(first.Messages()[0].Text, "one");
    EXPECT_EQ(second.Messages()[0].Text, "two");
}

// A server whose first per-connection object cannot be made.
class FirstSetupFails : public TNMMSGServ {
public:
    // Stops the server while this class is still whole. In the base destructor made_ would be gone
    // and the override below no longer reached, yet an accepting thread might still ask for an
    // object.
    ~FirstSetupFails() override { Shutdown(); }

protected:
    std::unique_ptr<TNMGeneralServer> CreateConnectionObject() override {
        // The count rises before the throw, so the first call fails and later ones go to the base
        // class.
        if (made_++ == 0) {
            throw std::runtime_error("no object");
        }
        return TNMMSGServ::CreateConnectionObject();
    }

private:
    int made_ = 0;
};

TEST(MessageServer, AConnectionThatCannotBeSetUpIsClosedAndTheServerGoesOn) {
    MessageServerProbe server(std::make_unique<FirstSetupFails>());

    // Searching backwards from position 0 tests for a prefix: the kind of error is fixed, the
    // wording after it is left open.
    EXPECT_EQ(FailureOf([&] { PostTo(server.Port(), "0", "lost"); }).rfind("ESockError: ", 0), 0u);
    EXPECT_EQ(PostTo(server.Port(), "0", "served"), Ack);

    // The connection whose setup failed counts as a contact too, hence two contacts for one
    // recorded message.
    ASSERT_TRUE(server.WaitUntilServed(2));
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Messages()[0].Text, "served");
}

// Holds the process at its descriptor limit with exactly `free` numbers left.
class DescriptorsExhausted {
public:
    // The limit is lowered to a little above the highest open number, so few files are needed to
    // use it up. It holds for the whole process, server threads included, and other descriptors
    // opened meanwhile compete for the same numbers.
    explicit DescriptorsExhausted(int free) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit tight = saved_;
        // Only the soft limit changes; the hard limit stays, so the destructor can raise the soft
        // one again.
        tight.rlim_cur = static_cast<rlim_t>(HighestOpenDescriptor() + 64);
        setrlimit(RLIMIT_NOFILE, &tight);
        // Opens files until the system refuses, which also fills gaps among the lower numbers.
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            hogs_.push_back(fd);
        }
        for (int i = 0; i < free && !hogs_.empty(); ++i) {
            close(hogs_.back());
            hogs_.pop_back();
        }
    }
    ~DescriptorsExhausted() {
        for (const int fd : hogs_) {
            close(fd);
        }
        setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    static int HighestOpenDescriptor() {
        int highest = 0;
        DIR* directory = opendir("/proc/self/fd");
        while (dirent* entry = readdir(directory)) {
            // The entries "." and ".." convert to 0 and so do not affect the maximum.
            highest = std::max(highest, atoi(entry->d_name));
        }
        closedir(directory);
        return highest;
    }

    rlimit saved_{};
    std::vector<int> hogs_;
};

TEST(MessageServer, WithoutDescriptorsAConnectionIsClosedAndTheServerGoesOn) {
    MessageServerProbe server;
    {
        // The single free number goes to the client's own socket, so the server has none left for
        // its end of the connection.
        DescriptorsExhausted exhausted(1);
        RawConnection client = RawConnect(server.Port());
        EXPECT_EQ(client.ReceiveUntilClosed(), "");
        EXPECT_NE(client.LastEnding(), Ending::StillOpen);
        ASSERT_TRUE(Eventually([&] { return server.Contacts() == 1; }));
    }
    // The block has ended by now, so the client is gone, the descriptors are free and the limit is
    // restored before this message needs them.
    EXPECT_EQ(PostTo(server.Port(), "0", "served"), Ack);
    ASSERT_TRUE(server.WaitUntilServed(2));
    EXPECT_EQ(server.Contacts(), 2);
    ASSERT_EQ(server.Messages().size(), 1u);
}

} // namespace
