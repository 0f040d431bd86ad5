#pragma once

#include "transport/IpAddress.h"
#include "transport/Powersock.h"
#include "transport/ServiceThreads.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace sonorite {
class WakeSignal;
}

// Guards setting up and releasing per-connection objects, for every server of the process.
std::mutex& ServerLock();

// A TCP server: accepts on a thread of its own and serves each connection, for its whole service,
// on a service thread through a per-connection object, a fresh instance of the server's own class
// (made by CreateConnectionObject) that runs Serve.
//
// Start with Loaded() (bind; nobody can connect yet), then StartAccepting() once
// whoever handles the events is ready. Shutdown() (also run by the destructor) stops accepting,
// cancels every service and joins all threads. A class derived from this one must call
// Shutdown() first in its own destructor, because services may use its members.
//
// Threads:
// - the accept thread: started by StartAccepting, joined by Shutdown. Runs accept processing and
//   OnClientContact, and joins service threads that have ended.
// - service threads (sonorite::ServiceThreads): started by the accept thread when no idle one is
//   waiting; each runs one connection's Serve (and OnMSG from it) at a time, then waits a while
//   for the next connection or ends. Joined by the accept thread once ended, or by Shutdown,
//   which cancels every service first.
//
// One remote address holds at most ConnectionLimits::PerAddress connections at once; further ones
// are closed as soon as they are accepted, unread, so that one host cannot use up the descriptors
// (and with them the threads) that every other peer's message needs. An IPv6 host counts by its
// /64 network, whose addresses it may take as it likes; an IPv4 peer that arrives over IPv6 as
// ::ffff:a.b.c.d counts as a.b.c.d. A connection that delivers no byte for
// ConnectionLimits::Silence is closed.
class TNMGeneralServer : public TPowersock {
public:
    TNMGeneralServer();
    ~TNMGeneralServer() override;

    // On the accept thread, once per incoming connection, after its service started (or failed to).
    std::function<void(TNMGeneralServer* Sender)> OnClientContact;

    struct ConnectionLimits {
        std::size_t PerAddress = 64;
        std::chrono::milliseconds Silence{60000};
    };
    // Before StartAccepting.
    void SetConnectionLimits(ConnectionLimits limits) { limits_ = limits; }

    // Set before StartAccepting. On the accept thread, for each connection within its address's
    // limit, before anything of it is read: false closes it at once, unread and unanswered.
    std::function<bool(const sonorite::IpAddress& peer)> AdmitConnection;

    void Loaded();
    void StartAccepting();
    void Shutdown();

    // Connections in service now.
    std::size_t ServedCount() const;
    // On a per-connection object: the listening server it serves; empty on the listening server.
    TNMGeneralServer* Listener() const { return listener_; }

    void Connect() override {}
    void Abort() override;
    // One connection's work, on its service thread, with the per-connection object as `this`.
    virtual void Serve() {}

protected:
    // Per-connection objects are made with this constructor (see TPowersock::AdoptsSocket).
    explicit TNMGeneralServer(AdoptsSocket tag);
    virtual std::unique_ptr<TNMGeneralServer> CreateConnectionObject();

private:
    struct ServedConnection {
        std::unique_ptr<TNMGeneralServer> Object;
    };

    void AcceptLoop();
    // False when the waiting connection could be neither served nor dropped.
    bool AcceptProcessing();
    void StartService(int socket);
    bool DropWaitingConnection();
    void RunService(TNMGeneralServer* object);
    void Release(TNMGeneralServer* object);
    // Out of ServedList and the count of its address; the caller destroys it (outside the lock).
    std::unique_ptr<TNMGeneralServer> TakeOutOfService(TNMGeneralServer* object);
    // Under ServedListLock.
    void UncountAddress(const sonorite::IpAddress& address);

    TNMGeneralServer* listener_ = nullptr;
    ConnectionLimits limits_;

    mutable std::mutex ServedListLock;
    std::list<ServedConnection> ServedList;
    // Connections in ServedList per remote address; guarded by ServedListLock.
    std::unordered_map<sonorite::IpAddress, std::size_t, sonorite::IpAddressHash> servedPerAddress_;
    // Made by StartAccepting: only a listening server has service threads.
    std::unique_ptr<sonorite::ServiceThreads> services_;

    std::thread acceptThread_;
    // Wakes the accept thread to stop, or to join services that ended.
    std::unique_ptr<sonorite::WakeSignal> acceptWake_;
    std::atomic<bool> stopping_{false};
    bool shutDown_ = false;
    // Held in reserve so that a connection can still be taken and closed when the process has
    // no descriptor left; otherwise it would stay waiting and wake the accept thread for ever.
    int spareDescriptor_ = -1;
};
