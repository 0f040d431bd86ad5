#include "router/SoapCall.h"

#include "tests/support/Loopback.h"
#include "util/StopFlag.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sonorite {
namespace {

using namespace std::chrono_literals;

struct UrlCase {
    const char* url;
    // No value means that the URL must be refused as a whole.
    std::optional<SoapUrl> expected;
};

// GoogleTest finds this overload by the argument type and shows the URL for a failing case in
// place of the raw bytes of the struct.
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.url;
}

class SoapUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(SoapUrls, ReadsRouterControlUrls) {
    const auto parsed = ParseSoapUrl(GetParam().url);
    // Stops on a mismatch, so inside the branch below both the parsed and the expected value are
    // known to exist.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->host, GetParam().expected->host);
        EXPECT_EQ(parsed->zone, GetParam().expected->zone);
        EXPECT_EQ(parsed->port, GetParam().expected->port);
        EXPECT_EQ(parsed->path, GetParam().expected->path);
    }
}

// The zone after an IPv6 address is accepted both as %25eth0 and as a bare %eth0, and gives eth0
// either way. A missing port becomes 80 and a missing path becomes "/". Refused are https, host
// names, a bracket that is not closed, port 0, a port above 65535 and empty text.
INSTANTIATE_TEST_SUITE_P(
    Urls, SoapUrls,
    ::testing::Values(
        UrlCase{"http://[2001:db8::1]:5000/ctl/IP6FCtl",
                SoapUrl{"2001:db8::1", "", 5000, "/ctl/IP6FCtl"}},
        UrlCase{"http://[fe80::1%25eth0]:5000/ctl", SoapUrl{"fe80::1", "eth0", 5000, "/ctl"}},
        UrlCase{"http://[fe80::1%eth0]:5000/ctl", SoapUrl{"fe80::1", "eth0", 5000, "/ctl"}},
        UrlCase{"http://192.168.1.1:49152/upnp/control",
                SoapUrl{"192.168.1.1", "", 49152, "/upnp/control"}},
        UrlCase{"http://192.168.1.1", SoapUrl{"192.168.1.1", "", 80, "/"}},
        UrlCase{"https://192.168.1.1/", std::nullopt},
        UrlCase{"http://router.local:5000/ctl", std::nullopt},
        UrlCase{"http://[2001:db8::1:5000/ctl", std::nullopt},
        UrlCase{"http://192.168.1.1:0/", std::nullopt},
        UrlCase{"http://192.168.1.1:99999/", std::nullopt}, UrlCase{"", std::nullopt}));

TEST(SoapValues, ReadsTheArgumentsOfAnAnswer) {
    const auto values = ParseSoapValues(
        "<?xml version=\"1.0\"?><s:Envelope><s:Body><u:GetFirewallStatusResponse "
        "xmlns:u=\"x\"><FirewallEnabled>1</FirewallEnabled><InboundPinholeAllowed>0"
        "</InboundPinholeAllowed><Empty></Empty><Self/></u:GetFirewallStatusResponse>"
        "</s:Body></s:Envelope>");
    // at() throws for a missing name, which fails the test, so these lines also check that the
    // arguments are present. An empty element must be kept as empty text.
    EXPECT_EQ(values.at("FirewallEnabled"), "1");
    EXPECT_EQ(values.at("InboundPinholeAllowed"), "0");
    EXPECT_EQ(values.at("Empty"), "");
    // Body only wraps other elements, so it must not show up among the values.
    EXPECT_EQ(values.count("Body"), 0u);
}

TEST(SoapValues, ReadsUpnpBooleansInEveryForm) {
    // Case and surrounding white space do not matter, but the whole word must match: "truely"
    // starts with "true" and still gives no value. No value is kept apart from false.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"1", true},        {"true", true},      {"Yes", true},        {" TRUE ", true},
        {"0", false},       {"false", false},    {"NO", false},        {"\tfalse\n", false},
        {"", std::nullopt}, {"2", std::nullopt}, {"on", std::nullopt}, {"truely", std::nullopt}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseUpnpBoolean(text), expected) << '"' << text << '"';
    }
}

// A router's control point on 127.0.0.1 that answers one request with `answer` and keeps what
// it was sent.
class OneAnswerServer {
public:
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns, even if Serve has not run yet.
    explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
        int port = 0;
        fd_ = support::ListenOnLoopback(1, port);
        port_ = static_cast<std::uint16_t>(port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The shutdown wakes a Serve that still waits for a client, so the join need not sit out the 5
    // seconds of its poll. The descriptor is closed only after the thread is done with it.
    ~OneAnswerServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t Port() const { return port_; }
    // Joining first makes received_ complete and readable without a lock. The empty thread put in
    // its place keeps thread_ joinable, since the destructor joins again and a join on a finished,
    // already joined thread throws.
    std::string Received() {
        thread_.join();
        thread_ = std::thread([] {});
        return received_;
    }

private:
    void Serve() {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0) {
            return;
        }
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        char buffer[4096];
        // The request can arrive in several pieces and the end tag may be split between two of
        // them, so the search runs over all the text so far and not over the last piece.
        while (received_.find("</s:Envelope>") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0) {
                break;
            }
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        // With an empty answer the connection is closed without a byte sent.
        if (!answer_.empty()) {
            ::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        }
        ::close(client);
    }

    std::string answer_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

// Content-Length is computed from the body, so a test can change the XML without the header going
// wrong.
std::string HttpAnswer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(SoapCall, PostsTheActionFromTheGivenAddressAndReadsTheAnswer) {
    OneAnswerServer router(
        HttpAnswer("200 OK", "<s:Envelope><s:Body><u:AddPinholeResponse xmlns:u=\"x\"><UniqueID>12"
                             "</UniqueID></u:AddPinholeResponse></s:Body></s:Envelope>"));
    StopFlag stop;
    // The address after the arguments is the local one to send from; the tests below pass it
    // empty. The StopFlag is never raised here, so only the answer or the 5s limit can end the
    // call.
    const SoapAnswer answer = CallSoapAction(
        SoapUrl{"127.0.0.1", "", router.Port(), "/ctl/IP6FCtl"},
        "urn:schemas-upnp-org:service:WANIPv6FirewallControl:1", "AddPinhole",
        {{"InternalClient", "2001:db8::10"}, {"LeaseTime", "3600"}}, "127.0.0.1", stop, 5s);
    EXPECT_EQ(answer.httpStatus, 200);
    EXPECT_EQ(answer.errorCode, 0);
    EXPECT_EQ(answer.values.at("UniqueID"), "12");
    // Waits for the server thread to end, so the text searched below is the complete request.
    const std::string request = router.Received();
    EXPECT_NE(request.find("POST /ctl/IP6FCtl HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(request.find("SOAPAction: \"urn:schemas-upnp-org:service:WANIPv6FirewallControl:1"
                           "#AddPinhole\""),
              std::string::npos);
    // The arguments must appear in the order given and with nothing between them.
    EXPECT_NE(request.find("<InternalClient>2001:db8::10</InternalClient><LeaseTime>3600"),
              std::string::npos);
}

TEST(SoapCall, ReadsTheErrorCodeOfAFault) {
    OneAnswerServer router(
        HttpAnswer("500 Internal Server Error",
                   "<s:Envelope><s:Body><s:Fault><detail><UPnPError><errorCode>606</errorCode>"
                   "<errorDescription>Action not authorized</errorDescription></UPnPError></detail>"
                   "</s:Fault></s:Body></s:Envelope>"));
    StopFlag stop;
    // A fault comes with HTTP status 500, and its body must still be read: the status and the 606
    // from errorCode are reported side by side.
    const SoapAnswer answer = CallSoapAction(SoapUrl{"127.0.0.1", "", router.Port(), "/"}, "x",
                                             "AddPinhole", {}, "", stop, 5s);
    EXPECT_EQ(answer.httpStatus, 500);
    EXPECT_EQ(answer.errorCode, 606);
}

// A control point that takes the connection (the kernel completes it) and never answers.
class SilentServer {
public:
    // Listens but never accepts. The backlog of 4 leaves room for the two calls the test makes,
    // neither of which is ever taken from the queue.
    SilentServer() {
        int port = 0;
        fd_ = support::ListenOnLoopback(4, port);
        port_ = static_cast<std::uint16_t>(port);
    }
    ~SilentServer() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(SoapCall, ASilentRouterEndsAtTheLimitAndAStopEndsItSooner) {
    SilentServer router;
    const SoapUrl url{"127.0.0.1", "", router.Port(), "/"};
    StopFlag stop;
    auto start = std::chrono::steady_clock::now();
    SoapAnswer answer = CallSoapAction(url, "x", "A", {}, "", stop, 300ms);
    EXPECT_EQ(answer.httpStatus, 0);
    // The lower bound is 250ms for a limit of 300ms, which leaves some slack for timing while
    // still catching a call that gives up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    start = std::chrono::steady_clock::now();
    // The flag goes up after about 100ms while the call may last 10s, so an end within 2s can only
    // come from the flag.
    std::thread raiser([&stop] {
        std::this_thread::sleep_for(100ms);
        stop.Raise();
    });
    answer = CallSoapAction(url, "x", "A", {}, "", stop, 10s);
    // The thread holds a reference to stop and must be joined before the test returns.
    raiser.join();
    EXPECT_EQ(answer.httpStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

} // namespace
} // namespace sonorite
