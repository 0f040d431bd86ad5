#include "transport/Powersock.h"

#include "util/HostPort.h"
#include "util/WakeSignal.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using sonorite::SocketErrorCode;

namespace {

constexpr std::size_t MaxWriteBytes = 16385;
constexpr std::size_t MaxTransferBytes = 16383;
constexpr std::size_t MaxHostBytes = 127;

const char* const HostLookupTimedOut = "Host Lookup Timed Out";
const char* const HostLookupCanceled = "Host Lookup Canceled";
const char* const HostLookupFailed = "Host Lookup Failed";
const char* const SendAborted = "Socket send aborted";

// Outcomes that the other side (or the way to it) gives. The connect call reports some of them at
// once on this platform; they still count as a failed connect, not as a local error.
bool IsRemoteConnectFailure(int error) {
    switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

struct LookupState {
    std::mutex lock;
    bool done = false;
    std::optional<std::uint32_t> address;
};

// A peer that vanishes without a word (cable pulled, link dropped, machine off) never closes
// or resets its connection; without probes a wait on it would last for ever. With these, the
// system gives up on it after about two minutes and every wait on the socket ends with an error.
void KeepConnectionAlive(int socket) {
    const int on = 1;
    const int idleSeconds = 60;
    const int probeIntervalSeconds = 10;
    const int probes = 6;
    const unsigned int unacknowledgedMs = 120000;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &probeIntervalSeconds,
               sizeof probeIntervalSeconds);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
}

} // namespace

TPowersock::TPowersock(AdoptsSocket)
    : adoptsSocket_(true), resolver_(sonorite::SystemHostResolver()) {
    Report(8, "Create");
    Report(8, "Initializing Winsock");
    try {
        wake_ = std::make_shared<sonorite::WakeSignal>();
    } catch (const std::exception&) {
        throw ESockError("Initializaton of windows sockets failed");
    }
}

TPowersock::TPowersock() : TPowersock(AdoptsSocket{}) {
    adoptsSocket_ = false;
    fd_ = MakeSocket();
    if (fd_ < 0) {
        throw ESockError("Initializaton of windows sockets failed");
    }
    // Only the object's first socket closes by reset; later ones close in order.
    const linger abortive{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

TPowersock::~TPowersock() {
    BeginDestroy();
    destroying_ = true;
    try {
        CloseSocket();
    } catch (const ESockError&) {
        // Nothing is left to report to.
    }
}

void TPowersock::BeginDestroy() {
    if (destroyBegun_) {
        return;
    }
    destroyBegun_ = true;
    Report(8, "Destroy");
    try {
        Abort();
    } catch (const std::exception&) {
        // A destructor goes on whatever Abort met.
    }
    Cancel();
}

void TPowersock::Report(int level, const std::string& text) {
    if (level > ReportLevel.load()) {
        return;
    }
    {
        std::lock_guard hold(statusLock_);
        status_ = text;
    }
    if (!destroying_ && OnStatus) {
        OnStatus(this, text);
    }
}

std::string TPowersock::Status() const {
    std::lock_guard hold(statusLock_);
    return status_;
}

void TPowersock::SetHostResolver(std::shared_ptr<sonorite::HostResolver> resolver) {
    resolver_ = resolver ? std::move(resolver) : sonorite::SystemHostResolver();
}

int TPowersock::MakeSocket(int family) {
    return socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

int TPowersock::SocketFamily(int socket) {
    int family = AF_UNSPEC;
    socklen_t size = sizeof family;
    getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &family, &size);
    return family;
}

void TPowersock::EnsureSocket(int family) {
    if (fd_ >= 0) {
        return;
    }
    fd_ = MakeSocket(family);
    if (fd_ < 0) {
        const int code = SocketErrorCode(errno);
        lastError_ = code;
        RaiseSocketError(code);
    }
}

void TPowersock::RaiseSocketError(int code) {
    Report(16, "Checking Error In Error Manager");
    Report(8, "Looking Up Error Message");
    throw ESockError(ErrorText(code));
}

std::string TPowersock::RemoteAddress() const {
    return remoteAddress_.ToString();
}

int TPowersock::LocalPort() const {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return 0;
    }
    if (local.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
}

// Sleeps until `fd` shows one of `events` (returned), until something signals the wake-up
// (returns 0, the caller looks at its flags again), or until the running timer expires (runs the
// expiry and returns 0). A negative fd waits only for the wake-up and the timer.
short TPowersock::Await(int fd, short events) {
    pollfd watched[2] = {{fd, events, 0}, {wake_->Descriptor(), POLLIN, 0}};
    const auto millisecondsUntil = [](Clock::time_point deadline) {
        const auto ms =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
    };
    for (;;) {
        int timeout = -1;
        if (timerRunning_) {
            if (timerDeadline_ <= Clock::now()) {
                TimerFired();
                return 0;
            }
            timeout = millisecondsUntil(timerDeadline_);
        }
        std::optional<Clock::time_point> deadline = exchangeDeadline_;
        if (silenceLimit_ && fd >= 0) {
            const Clock::time_point silenceEnds = lastByteReceived_ + *silenceLimit_;
            deadline = deadline ? std::min(*deadline, silenceEnds) : silenceEnds;
        }
        if (deadline) {
            if (*deadline <= Clock::now()) {
                lastError_ = SocketErrorCode(ETIMEDOUT);
                RaiseSocketError(lastError_);
            }
            const int left = millisecondsUntil(*deadline);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        const int ready = poll(watched, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseSocketError(SocketErrorCode(errno));
        }
        if (watched[1].revents != 0) {
            wake_->Drain();
            return watched[0].revents;
        }
        if (ready > 0) {
            return watched[0].revents;
        }
    }
}

void TPowersock::StartTimer() {
    Report(8, "Timer On");
    timedOut_ = false;
    const int interval = TimeOut;
    if (interval < 0) {
        throw std::out_of_range("Range check error");
    }
    timerRunning_ = interval > 0;
    timerDeadline_ = Clock::now() + std::chrono::milliseconds(interval);
}

void TPowersock::StopTimer() {
    Report(8, "Timer Off");
    timerRunning_ = false;
}

void TPowersock::TimerFired() {
    Report(8, "Timer Triggered");
    StopTimer();
    timedOut_ = true;
    Abort();
}

void TPowersock::Cancel() {
    Report(8, "Canceling");
    canceled_ = true;
    wake_->Signal();
}

void TPowersock::Abort() {}

void TPowersock::ResolveHost() {
    Report(8, "Resolve Host");
    connectPort_ = Port.load();
    // The host is taken as a C string, as far as its first zero byte.
    const std::string typed(Host.c_str());
    // "ADDRESS:PORT" and IPv6 addresses, with or without brackets; a text that is none of
    // them fails as an unknown host does.
    const std::optional<sonorite::HostPort> destination = sonorite::SplitHostPort(typed);
    if (typed.size() > MaxHostBytes || !destination) {
        remoteAddress_ = {};
        throw ESockError(HostLookupFailed);
    }
    if (destination->port) {
        connectPort_ = *destination->port;
    }
    if (destination->ipv6) {
        remoteAddress_ =
            sonorite::IpAddress::Parse(destination->host).value_or(sonorite::IpAddress());
        return;
    }
    const std::string& name = destination->host;
    if (const auto address = sonorite::ParseDottedAddress(name)) {
        remoteAddress_ = sonorite::IpAddress::FromV4(*address);
        return;
    }
    remoteAddress_ = {};
    StartTimer();
    auto lookup = std::make_shared<LookupState>();
    resolver_->Lookup(name, [lookup, wake = wake_](std::optional<std::uint32_t> address) {
        {
            std::lock_guard hold(lookup->lock);
            lookup->done = true;
            lookup->address = address;
        }
        wake->Signal();
    });
    const auto lookupDone = [&lookup] {
        std::lock_guard hold(lookup->lock);
        return lookup->done;
    };
    while (!lookupDone() && !timedOut_ && !canceled_) {
        Await(-1, 0);
    }
    StopTimer();
    if (timedOut_) {
        throw ESockError(HostLookupTimedOut);
    }
    if (canceled_) {
        throw ESockError(HostLookupCanceled);
    }
    std::optional<std::uint32_t> found;
    {
        std::lock_guard hold(lookup->lock);
        found = lookup->address;
    }
    if (!found) {
        throw ESockError(HostLookupFailed);
    }
    remoteAddress_ = sonorite::IpAddress::FromV4(*found);
    if (OnHostResolved) {
        OnHostResolved(this);
    }
}

void TPowersock::Connect() {
    Report(8, "Connecting");
    canceled_ = false;
    if (connected_) {
        throw ESockError("Already connected");
    }
    for (int retries = 0;; ++retries) {
        try {
            ResolveHost();
        } catch (const ESockError& error) {
            const std::string text = error.what();
            if (text == HostLookupTimedOut || text == HostLookupCanceled) {
                throw;
            }
            remoteAddress_ = {};
        }
        if (!remoteAddress_.IsUnspecified()) {
            break;
        }
        bool handled = false;
        if (retries == 0 && OnInvalidHost) {
            OnInvalidHost(handled);
        }
        if (!handled) {
            throw ESockError("Null Remote Address");
        }
    }

    closeCode_ = 0;
    connectSucceeding_ = true;
    // Bytes a peer sent beyond its answer must never be read as the next peer's answer.
    received_.clear();
    const int family = remoteAddress_.IsV4() ? AF_INET : AF_INET6;
    if (fd_ >= 0 && SocketFamily(fd_) != family) {
        // The socket made in advance speaks the other protocol; it never carried anything.
        close(fd_);
        fd_ = -1;
    }
    EnsureSocket(family);
    const auto port = static_cast<std::uint16_t>(connectPort_);
    sockaddr_in remote{};
    sockaddr_in6 remote6{};
    const sockaddr* remoteAddress = reinterpret_cast<const sockaddr*>(&remote);
    socklen_t remoteSize = sizeof remote;
    if (!remoteAddress_.IsV4()) {
        remote6.sin6_family = AF_INET6;
        remote6.sin6_port = htons(port);
        std::copy(remoteAddress_.Raw().begin(), remoteAddress_.Raw().end(),
                  remote6.sin6_addr.s6_addr);
        remoteAddress = reinterpret_cast<const sockaddr*>(&remote6);
        remoteSize = sizeof remote6;
    } else {
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = remoteAddress_.V4();
    }
    remotePort_ = port;
    if (connect(fd_, remoteAddress, remoteSize) == 0) {
        connected_ = true;
        if (OnConnect) {
            OnConnect(this);
        }
    } else if (errno != EINPROGRESS) {
        const int error = errno;
        lastError_ = SocketErrorCode(error);
        if (IsRemoteConnectFailure(error)) {
            connectSucceeding_ = false;
        } else {
            try {
                RaiseSocketError(lastError_);
            } catch (const ESockError&) {
                CloseSocket();
                throw;
            }
        }
    }

    try {
        StartTimer();
    } catch (...) {
        CloseSocket();
        throw;
    }
    while (!connected_ && !timedOut_ && !canceled_ && connectSucceeding_) {
        if (Await(fd_, POLLOUT) == 0) {
            continue;
        }
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            lastError_ = SocketErrorCode(error);
            connectSucceeding_ = false;
        } else {
            connected_ = true;
            if (OnConnect) {
                OnConnect(this);
            }
        }
    }
    StopTimer();
    if (!timedOut_ && !canceled_ && connectSucceeding_) {
        return;
    }
    if (OnConnectionFailed) {
        OnConnectionFailed(this);
    }
    CloseSocket();
    if (timedOut_) {
        throw ESockError("Connection Timed out");
    }
    if (canceled_) {
        throw ESockError("Connection Canceled");
    }
    throw ESockError("Connection Failed");
}

void TPowersock::Disconnect() {
    Report(8, "Disconnecting");
    CloseSocket();
}

void TPowersock::CloseSocket() {
    Report(4, "Request Close Socket");
    connected_ = false;
    bound_ = false;
    listening_ = false;
    if (fd_ < 0) {
        return;
    }
    const int closed = close(fd_);
    const int error = errno;
    fd_ = -1;
    if (closed != 0 && error != EINTR && error != EAGAIN) {
        lastError_ = SocketErrorCode(error);
        RaiseSocketError(lastError_);
    }
    if (destroying_) {
        return;
    }
    if (OnDisconnect) {
        OnDisconnect(this);
    }
    // Ready for the next Connect; if the system has no socket now, Connect asks again.
    if (!adoptsSocket_) {
        fd_ = MakeSocket();
    }
}

void TPowersock::SetExchangeDeadline(std::optional<Clock::time_point> deadline) {
    exchangeDeadline_ = deadline;
}

void TPowersock::SetSilenceLimit(std::optional<std::chrono::milliseconds> limit) {
    silenceLimit_ = limit;
    lastByteReceived_ = Clock::now();
}

void TPowersock::AdoptSocket(int socket, const sonorite::IpAddress& address, int port) {
    if (fd_ >= 0) {
        close(fd_);
    }

    fd_ = socket;
    remoteAddress_ = address;
    remotePort_ = port;
    connected_ = true;
}

void TPowersock::Write(const std::string& text) {
    Report(8, "Write");
    SendBuffer(std::string(text.c_str()).substr(0, MaxWriteBytes));
}

void TPowersock::Writeln(const std::string& text) {
    Report(8, "Writeln");
    Write(text + "\r\n");
}

void TPowersock::SendBuffer(const std::string& bytes) {
    Report(4, "Sending Buffer");
    if (canceled_) {
        return;
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (canceled_) {
            canceled_ = false;
            throw EAbortError(SendAborted);
        }
        Report(8, "WriteFromStream");
        const std::size_t step = std::min(bytes.size() - sent, MaxTransferBytes);
        const ssize_t accepted = send(fd_, bytes.data() + sent, step, MSG_NOSIGNAL);
        if (accepted >= 0) {
            sent += static_cast<std::size_t>(accepted);
            continue;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        lastError_ = SocketErrorCode(error);
        if (error != EAGAIN && error != EWOULDBLOCK) {
            // The bytes can never go: the connection is gone.
            RaiseSocketError(lastError_);
        }
        Await(fd_, POLLOUT);
    }
}

// One receive step: appends what has arrived (or drops it), and notices the other side's close.
void TPowersock::Intake(bool keep) {
    Report(8, "ReadToStream");
    char bytes[MaxTransferBytes];
    for (;;) {
        const ssize_t got = recv(fd_, bytes, sizeof bytes, 0);
        if (got > 0) {
            if (silenceLimit_) {
                lastByteReceived_ = Clock::now();
            }
            if (keep) {
                received_.append(bytes, static_cast<std::size_t>(got));
            }
            return;
        }
        if (got == 0) {
            PeerClosed(0);
            return;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            return;
        }
        lastError_ = SocketErrorCode(error);
        PeerClosed(lastError_);
        return;
    }
}

void TPowersock::PeerClosed(int code) {
    // An orderly close leaves nothing to read; that is what "not connected" means to a reader.
    closeCode_ = code != 0 ? code : SocketErrorCode(ENOTCONN);
    connected_ = false;
    CloseSocket();
}

void TPowersock::EndedWithoutData() {
    RaiseSocketError(closeCode_ != 0 ? closeCode_ : SocketErrorCode(ENOTCONN));
}

std::string TPowersock::Read(int count) {
    if (count < 0 || count > 65535) {
        throw std::out_of_range("Range check error");
    }
    Report(8, "Read( " + std::to_string(count) + " )");
    const auto wanted = static_cast<std::size_t>(count);
    if (count != 0) {
        while (received_.size() < wanted && !canceled_) {
            if (!connected_) {
                EndedWithoutData();
            }
            if (Await(fd_, POLLIN) != 0) {
                Intake(true);
            }
        }
    }
    if (canceled_) {
        canceled_ = false;
        throw EAbortError(SendAborted);
    }
    const std::size_t taken = count == 0 ? received_.size() : wanted;
    std::string result = received_.substr(0, taken);
    received_.erase(0, taken);
    return result;
}

std::string TPowersock::ReadLn() {
    Report(8, "ReadLn");
    while (received_.find('\n') == std::string::npos && !canceled_) {
        if (!connected_) {
            EndedWithoutData();
        }
        if (Await(fd_, POLLIN) != 0) {
            Intake(true);
        }
    }
    if (canceled_) {
        throw EAbortError("Socket readln aborted");
    }
    const std::size_t taken = received_.find('\n') + 1;
    std::string line = received_.substr(0, taken);
    received_.erase(0, taken);
    return line;
}

std::string TPowersock::Transaction(const std::string& command) {
    Report(8, "Transaction");
    replyNumber_ = 0;
    Writeln(command);
    std::string reply = ReadLn();
    lastReply_ = reply;
    if (!reply.empty()) {
        Report(1, reply);
        std::size_t digits = 0;
        while (digits < reply.size() && digits < 10 && reply[digits] >= '0' &&
               reply[digits] <= '9') {
            ++digits;
        }
        if (digits > 0) {
            replyNumber_ = std::stoll(reply.substr(0, digits));
        }
    }
    return reply;
}

void TPowersock::WaitForClose() {
    while (connected_) {
        if (canceled_) {
            canceled_ = false;
            throw EAbortError(SendAborted);
        }
        if (Await(fd_, POLLIN) != 0) {
            Intake(false);
        }
    }
}

void TPowersock::Bind() {
    const std::optional<sonorite::IpAddress> address = sonorite::IpAddress::Parse(BindAddress);
    if (!address) {
        return;
    }
    const auto port = htons(static_cast<std::uint16_t>(Port.load()));
    if (address->IsV4()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = port;
        local.sin_addr.s_addr = address->V4();
        BindTo(reinterpret_cast<const sockaddr*>(&local), sizeof local);
        return;
    }
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_port = port;
    std::memcpy(&local.sin6_addr, address->Raw().data(), sizeof local.sin6_addr);
    if (BindTo(reinterpret_cast<const sockaddr*>(&local), sizeof local) ||
        !address->IsUnspecified()) {
        return;
    }
    // A system without IPv6 still serves IPv4.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = port;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    BindTo(reinterpret_cast<const sockaddr*>(&any), sizeof any);
}

void TPowersock::Listen() {
    Report(8, "Listening");
    // The system's maximum: a short queue refuses (or, on this system, stalls) peers that send
    // at the same moment.
    if (!bound_ || listening_ || listen(fd_, SOMAXCONN) != 0) {
        return;
    }
    listening_ = true;
}

bool TPowersock::BindTo(const sockaddr* local, socklen_t size) {
    // The object's socket is of the family it was made for; a listener takes one of its own.
    if (fd_ >= 0) {
        close(fd_);
    }
    bound_ = false;
    fd_ = MakeSocket(local->sa_family);
    if (fd_ < 0) {
        return false;
    }
    if (local->sa_family == AF_INET6) {
        // One socket for both families: IPv4 peers arrive as ::ffff:a.b.c.d.
        const int off = 0;
        if (setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) {
            return false;
        }
    }
    // Lets a restarted program bind its port while old connections linger in TIME_WAIT; a second
    // listener on the same address and port is still refused.
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Accepted sockets inherit these, at no cost per connection. Served connections close in
    // order (the first socket's reset-on-close is not theirs), so that nothing already written,
    // the acknowledgement above all, is thrown away; and a client that vanished without a word
    // does not hold its service for ever.
    const linger orderly{0, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &orderly, sizeof orderly);
    KeepConnectionAlive(fd_);
    if (bind(fd_, local, size) != 0) {
        return false;
    }
    bound_ = true;
    return true;
}

int TPowersock::Accept() {
    tookConnection_ = false;
    while (!acceptFlagged_ && !canceled_) {
        const short events = Await(fd_, POLLIN);
        if (events != 0) {
            acceptFlagged_ = true;
        }
    }
    if (canceled_) {
        throw ESockError("Accepting Canceled");
    }
    acceptFlagged_ = false;
    int pending = 0;
    socklen_t size = sizeof pending;
    if (!listening_ ||
        (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0)) {
        throw ESockError("Error creating Data Connection");
    }
    Report(4, "Accepting");
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    const int accepted =
        accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) {
        lastError_ = SocketErrorCode(errno);
        RaiseSocketError(lastError_);
    }
    tookConnection_ = true;
    const auto* from = reinterpret_cast<const sockaddr*>(&peer);
    remoteAddress_ =
        sonorite::IpAddress::FromSocketAddress(from, peerSize).value_or(sonorite::IpAddress{});
    remotePort_ =
        ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port
                                         : reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    if (canceled_) {
        canceled_ = false;
        close(accepted);
        throw EAbortError(SendAborted);
    }
    return accepted;
}
