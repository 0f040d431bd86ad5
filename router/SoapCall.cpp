/*
 * Calls one SOAP action on a router over plain HTTP and picks the answer apart. ParseSoapUrl turns
 * a URL into a numeric host, zone, port and path; CallSoapAction writes the request from them,
 * Exchange carries it over a non-blocking TCP socket, and ParseSoapValues flattens the XML of the
 * reply into names and values. One deadline covers connecting, sending and receiving, and a raised
 * stop ends the waits in between. Failure shows as an empty string, an empty optional or a
 * SoapAnswer whose later fields were not filled in.
 */
#include "router/SoapCall.h"

#include "util/StopFlag.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace sonorite {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd`, the stop or the deadline; true when the events came.
bool Await(int fd, short events, const StopFlag& stop, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each pass, so an interrupted poll does not push the deadline back.
        // Less than a millisecond left rounds down to 0 and counts as over.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || stop.Raised()) {
            return false;
        }
        pollfd waits[2] = {{fd, events, 0}, {stop.Descriptor(), POLLIN, 0}};
        const int ready = ::poll(waits, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || waits[1].revents != 0) {
            return false;
        }
        // POLLERR and POLLHUP come here too, though not asked for; the caller's next socket call
        // then meets the error.
        return true;
    }
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Returns the raw reply with its headers, or an empty string when connecting or sending fails. An
// empty localAddress leaves the choice of source address to the system.
std::string Exchange(const SoapUrl& url, const std::string& request,
                     const std::string& localAddress, const StopFlag& stop,
                     Clock::time_point deadline) {
    sockaddr_storage remote{};
    sockaddr_storage local{};
    socklen_t size = 0;
    int family = AF_INET6;
    auto* remote6 = reinterpret_cast<sockaddr_in6*>(&remote);
    auto* remote4 = reinterpret_cast<sockaddr_in*>(&remote);
    if (::inet_pton(AF_INET6, url.host.c_str(), &remote6->sin6_addr) == 1) {
        remote6->sin6_family = AF_INET6;
        remote6->sin6_port = htons(url.port);
        // A link-local IPv6 address can be reached only with its interface named here.
        // if_nametoindex gives 0, no scope, for an unknown zone.
        remote6->sin6_scope_id = url.zone.empty() ? 0 : ::if_nametoindex(url.zone.c_str());
        size = sizeof(sockaddr_in6);
        auto* local6 = reinterpret_cast<sockaddr_in6*>(&local);
        local6->sin6_family = AF_INET6;
        // The source address must be of the router's family, else the exchange ends here. Its port
        // stays 0, so bind takes any free one.
        if (!localAddress.empty() &&
            ::inet_pton(AF_INET6, localAddress.c_str(), &local6->sin6_addr) != 1) {
            return {};
        }
    } else if (::inet_pton(AF_INET, url.host.c_str(), &remote4->sin_addr) == 1) {
        family = AF_INET;
        remote4->sin_family = AF_INET;
        remote4->sin_port = htons(url.port);
        size = sizeof(sockaddr_in);
        auto* local4 = reinterpret_cast<sockaddr_in*>(&local);
        local4->sin_family = AF_INET;
        if (!localAddress.empty() &&
            ::inet_pton(AF_INET, localAddress.c_str(), &local4->sin_addr) != 1) {
            return {};
        }
    } else {
        return {};
    }
    Socket socket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0 || (!localAddress.empty() &&
                            ::bind(socket.fd(), reinterpret_cast<sockaddr*>(&local), size) != 0)) {
        return {};
    }
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&remote), size) != 0) {
        if (errno != EINPROGRESS || !Await(socket.fd(), POLLOUT, stop, deadline)) {
            return {};
        }
        // The socket turns writable when the connection fails as well; SO_ERROR tells which it
        // was.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            return {};
        }
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // send may take only part of the request, so `sent` marks where to go on. MSG_NOSIGNAL
        // turns a closed connection into an error instead of a SIGPIPE, which would by default end
        // the program.
        const ssize_t wrote =
            ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!Await(socket.fd(), POLLOUT, stop, deadline)) {
                return {};
            }
        } else {
            return {};
        }
    }
    // The request asked the router to close after its answer; a router that sends an endless
    // answer is cut at 64 KiB.
    std::string answer;
    char buffer[4096];
    // The size is checked before each read, so the last one may pass the mark: 65535 bytes plus a
    // full 4096 make 69631.
    while (answer.size() < 65536) {
        const ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!Await(socket.fd(), POLLIN, stop, deadline)) {
                // A router that keeps the connection open despite the request is waited for until
                // the deadline; what arrived still counts once the headers are complete.
                return answer.find("\r\n\r\n") == std::string::npos ? std::string() : answer;
            }
        } else {
            break;
        }
    }
    return answer;
}

} // namespace

// Takes numeric addresses only, so no name lookup is needed. An IPv6 address must have brackets:
// without them the split at the first colon leaves another colon in the port text, which is
// refused.
std::optional<SoapUrl> ParseSoapUrl(const std::string& url) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) {
        return std::nullopt;
    }
    SoapUrl parsed;
    std::size_t at = scheme.size();
    std::string hostPort;
    const std::size_t slash = url.find('/', at);
    hostPort = url.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    parsed.path = slash == std::string::npos ? "/" : url.substr(slash);
    std::string portText;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        parsed.host = hostPort.substr(1, close - 1);
        const std::string rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            portText = rest.substr(1);
        }
        // A zone is written %25eth0 in URLs, and %eth0 by some routers.
        const std::size_t percent = parsed.host.find('%');
        if (percent != std::string::npos) {
            parsed.zone = parsed.host.substr(percent + 1);
            if (parsed.zone.compare(0, 2, "25") == 0 && parsed.zone.size() > 2) {
                parsed.zone = parsed.zone.substr(2);
            }
            parsed.host = parsed.host.substr(0, percent);
        }
    } else {
        const std::size_t colon = hostPort.find(':');
        parsed.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) {
            portText = hostPort.substr(colon + 1);
        }
    }
    if (!portText.empty()) {
        // Five digits at most keep stol in range; 70000 passes here and fails the check below.
        // With no port text, as after a trailing colon, the port stays what SoapUrl starts with.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const long port = std::stol(portText);
        if (port <= 0 || port > 65535) {
            return std::nullopt;
        }
        parsed.port = static_cast<std::uint16_t>(port);
    }
    in6_addr ignored6{};
    in_addr ignored4{};
    if (::inet_pton(AF_INET6, parsed.host.c_str(), &ignored6) != 1 &&
        ::inet_pton(AF_INET, parsed.host.c_str(), &ignored4) != 1) {
        return std::nullopt;
    }
    return parsed;
}

// Scans the tags in order without building a tree: only an element whose text runs straight to a
// closing tag is kept, under its name without prefix or attributes. An element u:Port with the
// text 80 gives Port = 80.
std::map<std::string, std::string> ParseSoapValues(const std::string& body) {
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    while ((at = body.find('<', at)) != std::string::npos) {
        const std::size_t end = body.find('>', at);
        if (end == std::string::npos) {
            break;
        }
        std::string name = body.substr(at + 1, end - at - 1);
        at = end + 1;
        // A self-closed element gets no entry, while an opening and closing pair with nothing
        // between them gives an empty string.
        if (name.empty() || name[0] == '/' || name[0] == '?' || name[0] == '!' ||
            name.back() == '/') {
            continue;
        }
        name = name.substr(0, name.find_first_of(" \t\r\n"));
        const std::size_t colon = name.find(':');
        const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
        const std::size_t next = body.find('<', at);
        if (next == std::string::npos || body.compare(next, 2, "</") != 0) {
            continue; // an element with elements inside
        }
        // emplace keeps the first value when a name comes twice.
        values.emplace(local, body.substr(at, next - at));
    }
    return values;
}

SoapAnswer CallSoapAction(const SoapUrl& url, const std::string& serviceType,
                          const std::string& action,
                          const std::vector<std::pair<std::string, std::string>>& arguments,
                          const std::string& localAddress, const StopFlag& stop,
                          std::chrono::milliseconds limit) {
    std::string body = "<?xml version=\"1.0\"?>\r\n"
                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                       "<s:Body><u:" +
                       action + " xmlns:u=\"" + serviceType + "\">";
    for (const auto& [name, value] : arguments) {
        body += "<" + name + ">" + value + "</" + name + ">";
    }
    body += "</u:" + action + "></s:Body></s:Envelope>\r\n";
    // The parsed host has lost its brackets, and the Host header needs them back around IPv6 so
    // that the port's colon stands apart.
    const bool ipv6 = url.host.find(':') != std::string::npos;
    const std::string host =
        (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
    const std::string request = "POST " + url.path + " HTTP/1.1\r\nHost: " + host +
                                "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                                "SOAPAction: \"" +
                                serviceType + "#" + action +
                                "\"\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
    SoapAnswer answer;
    const std::string reply = Exchange(url, request, localAddress, stop, Clock::now() + limit);
    if (reply.compare(0, 5, "HTTP/") != 0) {
        return answer;
    }
    const std::size_t space = reply.find(' ');
    // Three characters must follow the space: in "HTTP/1.1 200" it is at 8, and 8 + 4 = 12 just
    // fits the length.
    if (space == std::string::npos || space + 4 > reply.size()) {
        return answer;
    }
    const std::string status = reply.substr(space + 1, 3);
    if (status.find_first_not_of("0123456789") != std::string::npos) {
        return answer;
    }
    answer.httpStatus = std::stoi(status);
    const std::size_t headerEnd = reply.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        return answer;
    }
    // Read whatever the status is: a UPnP error comes as HTTP 500 with its errorCode in the body.
    answer.values = ParseSoapValues(reply.substr(headerEnd + 4));
    const auto error = answer.values.find("errorCode");
    if (error != answer.values.end() && !error->second.empty() && error->second.size() <= 6 &&
        error->second.find_first_not_of("0123456789") == std::string::npos) {
        answer.errorCode = std::stoi(error->second);
    }
    return answer;
}

// Empty or unknown text gives nullopt, so the caller can tell an unreadable answer from a no. "
// Yes" with a line break after it is trimmed and lowered to "yes", which is true.
std::optional<bool> ParseUpnpBoolean(const std::string& value) {
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    std::string word = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (word == "1" || word == "true" || word == "yes") {
        return true;
    }
    if (word == "0" || word == "false" || word == "no") {
        return false;
    }
    return std::nullopt;
}

} // namespace sonorite
