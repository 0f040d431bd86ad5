#include "router/UpnpGateway.h"

#include "tests/support/Loopback.h"
#include "util/StopFlag.h"

#include <gtest/gtest.h>

#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonorite {
namespace {

using Kind = GatewayReply::Kind;

// How the router answers the question whose mapping the port is.
enum class Owner {
    ThisMachine,    // 127.0.0.1: the address this machine has towards the stand-in
    AnotherProgram, // this machine, but another port than 6711: another program's mapping
    AnotherMachine,
    NoMapping,  // 714 NoSuchEntryInArray
    Refused,    // 501 Action Failed: the router will not tell
    Unanswered, // the connection closed without an answer
};

std::string HttpAnswer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
           body + "</s:Body></s:Envelope>";
}

// A UPnP error travels as HTTP 500 with the number inside the detail element: Fault(714,
// "NoSuchEntryInArray") puts 714 into errorCode.
std::string Fault(int code, const std::string& description) {
    return HttpAnswer("500 Internal Server Error",
                      Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError"
                               "</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:"
                               "control-1-0\"><errorCode>" +
                               std::to_string(code) + "</errorCode><errorDescription>" +
                               description + "</errorDescription></UPnPError></detail></s:Fault>"));
}

// The description, the matching of requests and the answers all use this one text, so the service
// the client finds is also the one it is recognised by.
constexpr const char* kService = "urn:schemas-upnp-org:service:WANIPConnection:1";

// An Internet Gateway Device on 127.0.0.1: its description, and a WAN connection service that
// answers the lookup of a port as told and removes what it is asked to. Keeps the actions it was
// asked for.
class StandInIgd {
public:
    // Listening starts before the thread, so DescriptionUrl already leads to an open port when the
    // constructor returns.
    explicit StandInIgd(Owner owner) : owner_(owner) {
        int port = 0;
        fd_ = support::ListenOnLoopback(8, port);
        port_ = port;
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: the flag wakes the poll, the join waits for a request in progress, and
    // only then is the descriptor closed, when the thread can no longer use it.
    ~StandInIgd() {
        stop_.Raise();
        thread_.join();
        ::close(fd_);
    }

    bool Listening() const { return fd_ >= 0; }

    std::string DescriptionUrl() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml";
    }

    // Returns a copy taken under the lock, because the server thread may still add to the list.
    std::vector<std::string> Actions() {
        std::lock_guard<std::mutex> lock(lock_);
        return actions_;
    }

private:
    void Serve() {
        for (;;) {
            // The poll has no time limit, so the flag's descriptor has to be waited on beside the
            // socket, or the destructor's join would never return while no client connects.
            pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_.Descriptor(), POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 || stop_.Raised()) {
                return;
            }
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            // An empty answer sends nothing and goes straight to the close, which is how the
            // Unanswered case reaches the client.
            const std::string answer = AnswerTo(ReadRequest(client));
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    // Returns once the head and the announced body are there, or with what has come so far when
    // the client closes or stays quiet for 5 seconds.
    static std::string ReadRequest(int client) {
        std::string request;
        char buffer[2048];
        for (;;) {
            const std::size_t headEnd = request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::size_t length = request.find("Content-Length: ");
                // A Content-Length found behind the head belongs to the body and is ignored. 16 is
                // the length of "Content-Length: ", and stoul stops at the line end after the
                // number.
                const std::size_t body = length == std::string::npos || length > headEnd
                                             ? 0
                                             : std::stoul(request.substr(length + 16));
                // The 4 is the blank line that ends the head. With the head ending at 200 and a
                // body of 50, the request is complete at 254 bytes.
                if (request.size() >= headEnd + 4 + body) {
                    return request;
                }
            }
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0) {
                return request;
            }
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return request;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
    }

    std::string AnswerTo(const std::string& request) {
        // The space after the path is part of the comparison, so a longer path with the same start
        // does not match.
        if (request.rfind("GET /rootDesc.xml ", 0) == 0) {
            return HttpAnswer("200 OK", Description());
        }
        // Recognises a SOAP request by the service type followed by "#", as the SOAPAction header
        // has it. The path is not looked at, and anything without that text gets a 404.
        const std::size_t hash = request.find(std::string(kService) + "#");
        if (hash == std::string::npos) {
            return HttpAnswer("404 Not Found", "");
        }
        const std::size_t start = hash + std::string(kService).size() + 1;
        // The action name runs from behind the "#" to the closing quote of the header, so a header
        // ending in :1#DeletePortMapping" gives DeletePortMapping.
        const std::string action = request.substr(start, request.find('"', start) - start);
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Noted before the answer is chosen, so refused and unanswered actions are in the list
            // too.
            actions_.push_back(action);
        }
        if (action == "DeletePortMapping") {
            return HttpAnswer("200 OK", Envelope("<u:DeletePortMappingResponse xmlns:u=\"" +
                                                 std::string(kService) + "\"/>"));
        }
        if (action != "GetSpecificPortMappingEntry") {
            return Fault(401, "Invalid Action");
        }
        switch (owner_) {
        case Owner::ThisMachine:
            return Entry("127.0.0.1");
        case Owner::AnotherProgram:
            // The address is right but the internal port is not, so a client that compared only
            // the address would take this mapping for its own.
            return Entry("127.0.0.1", 22);
        case Owner::AnotherMachine:
            return Entry("192.168.1.33");
        case Owner::NoMapping:
            return Fault(714, "NoSuchEntryInArray");
        case Owner::Refused:
            return Fault(501, "Action Failed");
        case Owner::Unanswered:
            break;
        }
        return std::string();
    }

    // The default internal port is the one that counts as this program's own.
    static std::string Entry(const std::string& client, int internalPort = 6711) {
        return HttpAnswer(
            "200 OK",
            Envelope("<u:GetSpecificPortMappingEntryResponse xmlns:u=\"" + std::string(kService) +
                     "\"><NewInternalPort>" + std::to_string(internalPort) +
                     "</NewInternalPort><NewInternalClient>" + client +
                     "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>"
                     "x</NewPortMappingDescription><NewLeaseDuration>3600</NewLeaseDuration>"
                     "</u:GetSpecificPortMappingEntryResponse>"));
    }

    // The service sits three devices deep, gateway, WAN device and connection device, and the
    // client has to walk down to it. The control URL is only a path, to be completed from the
    // address of the description.
    static std::string Description() {
        return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
               "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
               "<deviceList><device>"
               "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList>"
               "<device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1"
               "</deviceType><serviceList><service><serviceType>" +
               std::string(kService) +
               "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
               "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
               "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList></device></deviceList>"
               "</device></deviceList></device></root>";
    }

    // Being constant, it can be read by the server thread without the lock.
    const Owner owner_;
    int fd_ = -1;
    int port_ = 0;
    StopFlag stop_;
    std::thread thread_;
    // Guards actions_, which the server thread fills and the test reads.
    std::mutex lock_;
    std::vector<std::string> actions_;
};

// The kind and the deletion are checked separately, because Done does not imply a delete: when the
// mapping is gone or belongs to somebody else, there is nothing left to do and the reply is still
// Done.
struct RemovalCase {
    const char* name;
    Owner owner;
    bool deletes;
    Kind kind;
    const char* reasonStart; // of the reason the status shows: the router's, or the library's
};

// Lets GoogleTest show the case by its name when it fails.
void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

class UpnpRemoval : public ::testing::TestWithParam<RemovalCase> {};

// The removal names only the port: it must not be asked unless the router showed the mapping
// to be this machine's.
TEST_P(UpnpRemoval, RemovesOnlyAMappingShownToBeThisMachines) {
    StandInIgd router(GetParam().owner);
    ASSERT_TRUE(router.Listening());
    const auto gateway = UpnpGatewayAt(router.DescriptionUrl());
    ASSERT_TRUE(gateway);
    // The ownership check depends on this address. If it were another one, the ThisMachine entry
    // would look foreign and the cases would no longer test what they say.
    ASSERT_EQ(gateway->LanAddress(), "127.0.0.1");

    const GatewayReply reply = gateway->DeleteMapping(kMappedPort);
    EXPECT_EQ(reply.kind, GetParam().kind) << reply.reason;
    // Searching backwards from position 0 tests for a prefix. The empty text of the Done cases
    // matches whatever reason is given, while "501 " requires the router's error number in front.
    EXPECT_EQ(reply.reason.rfind(GetParam().reasonStart, 0), 0u) << reply.reason;
    const std::vector<std::string> actions = router.Actions();
    // front and back must not be called on an empty list, so the test stops here if no action
    // arrived.
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.front(), "GetSpecificPortMappingEntry");
    // Compares in both directions: the delete must come last where it is expected, and must not be
    // the last action where it is not.
    EXPECT_EQ(actions.back() == "DeletePortMapping", GetParam().deletes);
}

// The function at the end names each test after its case. GoogleTest requires these names to be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Owners, UpnpRemoval,
    ::testing::Values(RemovalCase{"ThisMachine", Owner::ThisMachine, true, Kind::Done, ""},
                      RemovalCase{"AnotherProgram", Owner::AnotherProgram, false, Kind::Done, ""},
                      RemovalCase{"AnotherMachine", Owner::AnotherMachine, false, Kind::Done, ""},
                      RemovalCase{"NoMapping", Owner::NoMapping, false, Kind::Done, ""},
                      RemovalCase{"LookupRefused", Owner::Refused, false, Kind::Refused, "501 "},
                      RemovalCase{"LookupUnanswered", Owner::Unanswered, false, Kind::NoAnswer,
                                  "-"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sonorite
