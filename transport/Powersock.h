#pragma once

#include "transport/HostResolver.h"
#include "transport/IpAddress.h"
#include "transport/SockError.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>

namespace sonorite {
class WakeSignal;
}

// One TCP connection (or listening socket) with blocking operations that end on their own
// conditions, on TimeOut, on Cancel from any thread, or with an error when the other side goes.
//
// An object is driven by one thread at a time; Cancel (and the atomics below) may be used from
// any thread. Events run on the thread that runs the operation that raises them.
class TPowersock {
public:
    TPowersock();
    virtual ~TPowersock();
    TPowersock(const TPowersock&) = delete;
    TPowersock& operator=(const TPowersock&) = delete;

    // For Connect: a dotted IPv4 address, an IPv6 address or a host name (IPv4), each with or
    // without ":PORT" ("[IPv6]:PORT" for an IPv6 address); without a port, Port.
    std::string Host;
    std::atomic<int> Port{0};        // remote port for Connect, local port for Listen
    std::atomic<int> TimeOut{0};     // ms for the host lookup and, again, for the connect; 0: none
    std::atomic<int> ReportLevel{0}; // status reports up to this level are emitted
    // Local address for Listen: "::" is every address of both IPv4 and IPv6 (IPv4 alone where
    // the system has no IPv6); an IPv4 or IPv6 address is that address only.
    std::string BindAddress{"::"};

    std::function<void(TPowersock* Sender)> OnDisconnect;
    std::function<void(TPowersock* Sender)> OnConnect;
    std::function<void(bool& Handled)> OnInvalidHost;
    std::function<void(TPowersock* Sender)> OnHostResolved;
    std::function<void(TPowersock* Sender, const std::string& Status)> OnStatus;
    std::function<void(TPowersock* Sender)> OnConnectionFailed;

    virtual int Accept();
    virtual void Connect();
    virtual void Disconnect();
    virtual std::string Transaction(const std::string& command);
    virtual void Abort();

    // Sends the text up to its first zero byte and at most 16385 bytes.
    void Write(const std::string& text);
    void Writeln(const std::string& text);
    // Exactly `count` bytes (0 to 65535); 0 gives what is buffered without waiting.
    std::string Read(int count);
    // Everything up to and including the next LF.
    std::string ReadLn();
    // Ends the object's current wait, or its next one if none is running (the start of Connect
    // forgets an earlier Cancel). Callable from any thread.
    void Cancel();
    // Binds BindAddress:Port and holds it; nobody can connect yet. Failures are silent: the object
    // then never accepts.
    void Bind();
    // Listens on the address Bind took: peers can connect from now on. Failures (Bind's among
    // them) are silent: the object then never accepts.
    void Listen();
    bool Listening() const { return listening_; }

    bool Connected() const { return connected_; }
    // The last status report that passed ReportLevel.
    std::string Status() const;
    std::string LastReply() const { return lastReply_; }
    long long ReplyNumber() const { return replyNumber_; }
    int LastError() const { return lastError_; }
    int LocalPort() const;
    // The other side's address as text: dotted for IPv4 (also when it came in over IPv6 as
    // ::ffff:a.b.c.d), the standard form for IPv6.
    std::string RemoteAddress() const;
    int RemotePort() const { return remotePort_; }
    // The socket itself, for diagnostics and tests.
    int SocketHandle() const { return fd_; }

    // Looks up host names with `resolver` from now on; nullptr goes back to the system's.
    void SetHostResolver(std::shared_ptr<sonorite::HostResolver> resolver);

protected:
    void Report(int level, const std::string& text);
    void ResolveHost();
    void CloseSocket();
    // Waits until the other side closes the connection (in order or by reset); later bytes are
    // dropped.
    void WaitForClose();
    // Bounds every later wait of the object until cleared (nullopt): a wait still going at the
    // deadline ends with the socket error "Connection timed out". For exchanges that would
    // otherwise wait for ever on a peer that has gone quiet.
    void SetExchangeDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    // While set, a wait ends with the socket error "Connection timed out" once the other side has
    // delivered no byte for `limit` (counted from this call on): a peer that says nothing cannot
    // hold the object for ever.
    void SetSilenceLimit(std::optional<std::chrono::milliseconds> limit);
    // Takes over a socket made elsewhere (an accepted connection) in place of the object's own.
    void AdoptSocket(int socket, const sonorite::IpAddress& address, int port);
    // For a server's per-connection objects: they are given their socket by AdoptSocket and are
    // never connected again, so they make no socket of their own, at construction or after
    // closing (otherwise two sockets made and closed for nothing on every accepted connection).
    struct AdoptsSocket {};
    explicit TPowersock(AdoptsSocket);
    // Run first by the destructor of every concrete class, while the object is still whole, so
    // that Abort reaches the most derived override.
    void BeginDestroy();

private:
    using Clock = std::chrono::steady_clock;

    int MakeSocket(int family = AF_INET);
    static int SocketFamily(int socket);
    // Binds a fresh `fd_` to `local`; false when the system refuses.
    bool BindTo(const sockaddr* local, socklen_t size);
    void EnsureSocket(int family = AF_INET);
    [[noreturn]] void RaiseSocketError(int code);
    void SendBuffer(const std::string& bytes);
    void Intake(bool keep);
    void PeerClosed(int code);
    [[noreturn]] void EndedWithoutData();
    short Await(int fd, short events);
    void StartTimer();
    void StopTimer();
    void TimerFired();

    int fd_ = -1;
    bool adoptsSocket_ = false;
    std::shared_ptr<sonorite::WakeSignal> wake_;
    std::shared_ptr<sonorite::HostResolver> resolver_;

    std::atomic<bool> connected_{false};
    std::atomic<bool> canceled_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> destroying_{false};
    bool destroyBegun_ = false;
    bool connectSucceeding_ = true;
    bool bound_ = false;
    bool listening_ = false;
    bool acceptFlagged_ = false;
    bool tookConnection_ = false;
    int closeCode_ = 0;

    // Set by Connect and Accept on the thread that drives the object.
    sonorite::IpAddress remoteAddress_;
    int connectPort_ = 0; // Connect's: from Host when it names one, else Port
    std::atomic<int> remotePort_{0};
    std::atomic<int> lastError_{0};

    std::string received_;
    std::string lastReply_;
    long long replyNumber_ = 0;

    bool timerRunning_ = false;
    Clock::time_point timerDeadline_;
    std::optional<Clock::time_point> exchangeDeadline_;
    std::optional<Clock::duration> silenceLimit_;
    Clock::time_point lastByteReceived_;

    mutable std::mutex statusLock_;
    std::string status_;

    friend class TNMGeneralServer;
};
