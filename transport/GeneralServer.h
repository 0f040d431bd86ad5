#pragma once

#include "transport/Powersock.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sonorite {
class WakeSignal;
}

// Guards setting up and releasing per-connection objects, for every server of the process.
std::mutex& ServerLock();

// A TCP server: accepts on a thread of its own and serves each connection, for its whole service,
// on a service thread through a per-connection object, a fresh instance of the server's own class
// (made by CreateConnectionObject) that runs Serve. A service thread whose service ended waits a
// while for the next connection before it ends: starting a thread costs a post more than waking
// one does.
//
// Start with Loaded() (bind and listen; nothing is accepted yet), then StartAccepting() once
// whoever handles the events is ready. Shutdown() (also run by the destructor) stops accepting,
// cancels every service and joins all threads. A class derived from this one must call
// Shutdown() first in its own destructor, because services may use its members.
class TNMGeneralServer : public TPowersock {
public:
    TNMGeneralServer();
    ~TNMGeneralServer() override;

    // On the accept thread, once per incoming connection, after its service started (or failed to).
    std::function<void(TNMGeneralServer* Sender)> OnClientContact;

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
    using ServiceThreads = std::list<std::thread>;

    void AcceptLoop();
    // False when the waiting connection could be neither served nor dropped.
    bool AcceptProcessing();
    void StartService(int socket);
    bool DropWaitingConnection();
    void ServiceLoop(TNMGeneralServer* object, ServiceThreads::iterator self);
    void RunService(TNMGeneralServer* object);
    void Release(TNMGeneralServer* object);
    void ReapFinishedServices();
    void JoinServices();

    TNMGeneralServer* listener_ = nullptr;

    mutable std::mutex ServedListLock;
    std::list<ServedConnection> ServedList;
    // Every service thread that has not ended, serving or waiting for a connection.
    ServiceThreads serviceThreads_;
    // Connections handed to waiting service threads and not yet taken by one.
    std::deque<TNMGeneralServer*> handedOver_;
    // Service threads waiting for a connection; each will take one handed over.
    std::size_t waitingServices_ = 0;
    // Wakes waiting service threads: a connection for them, or the shutdown.
    std::condition_variable serviceWake_;
    bool servicesEnding_ = false;
    // Service threads that are ending; joined by the accept thread when it next wakes (the next
    // connection, a waiting thread giving up, or the shutdown).
    std::vector<std::thread> finishedServices_;

    std::thread acceptThread_;
    // Wakes the accept thread to stop, or to join services that ended.
    std::unique_ptr<sonorite::WakeSignal> acceptWake_;
    std::atomic<bool> stopping_{false};
    bool shutDown_ = false;
    // Held in reserve so that a connection can still be taken and closed when the process has
    // no descriptor left; otherwise it would stay waiting and wake the accept thread for ever.
    int spareDescriptor_ = -1;
};
