#include "transport/GeneralServer.h"

#include "transport/WakeSignal.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::mutex& ServerLock() {
    static std::mutex lock;
    return lock;
}

namespace {

// Enough for the next few connections of a burst without keeping hundreds of idle threads after it.
constexpr std::size_t kMaxWaitingServices = 4;
constexpr std::chrono::seconds kServiceIdleTime{2};

int OpenSpareDescriptor() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

class SocketGuard {
public:
    explicit SocketGuard(int socket) : socket_(socket) {}
    ~SocketGuard() {
        if (socket_ >= 0) {
            close(socket_);
        }
    }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
    int Get() const { return socket_; }
    void Release() { socket_ = -1; }

private:
    int socket_;
};

} // namespace

TNMGeneralServer::TNMGeneralServer() = default;

TNMGeneralServer::TNMGeneralServer(AdoptsSocket tag) : TPowersock(tag) {}

TNMGeneralServer::~TNMGeneralServer() {
    BeginDestroy();
    Shutdown();
    if (spareDescriptor_ >= 0) {
        close(spareDescriptor_);
    }
}

void TNMGeneralServer::Loaded() {
    ServerLock();
    Listen();
}

void TNMGeneralServer::StartAccepting() {
    if (acceptThread_.joinable() || shutDown_) {
        return;
    }
    acceptWake_ = std::make_unique<sonorite::WakeSignal>();
    spareDescriptor_ = OpenSpareDescriptor();
    acceptThread_ = std::thread(&TNMGeneralServer::AcceptLoop, this);
}

void TNMGeneralServer::Shutdown() {
    shutDown_ = true;
    if (acceptThread_.joinable()) {
        stopping_ = true;
        acceptWake_->Signal();
        acceptThread_.join();
    }
    Abort();
    JoinServices();
}

std::size_t TNMGeneralServer::ServedCount() const {
    std::lock_guard hold(ServedListLock);
    return ServedList.size();
}

void TNMGeneralServer::Abort() {
    std::lock_guard hold(ServedListLock);
    for (ServedConnection& served : ServedList) {
        served.Object->Cancel();
    }
}

std::unique_ptr<TNMGeneralServer> TNMGeneralServer::CreateConnectionObject() {
    return std::unique_ptr<TNMGeneralServer>(new TNMGeneralServer(AdoptsSocket{}));
}

void TNMGeneralServer::AcceptLoop() {
    pollfd watched[2] = {{listening_ ? fd_ : -1, POLLIN, 0},
                         {acceptWake_->Descriptor(), POLLIN, 0}};
    // While the system lacks what a connection needs (memory, descriptors), the listener stays
    // readable; a short pause keeps the thread from spinning until it has recovered.
    const auto pause = [&] {
        pollfd wake = watched[1];
        poll(&wake, 1, 100);
    };
    while (!stopping_) {
        if (poll(watched, 2, -1) < 0) {
            if (errno != EINTR) {
                pause();
            }
            continue;
        }
        if (watched[1].revents != 0) {
            acceptWake_->Drain();
        }
        if (stopping_) {
            break;
        }
        if (watched[0].revents != 0 && !AcceptProcessing()) {
            pause();
        }
        ReapFinishedServices();
    }
}

bool TNMGeneralServer::AcceptProcessing() {
    bool progressed = true;
    {
        std::lock_guard serverLock(ServerLock());
        connected_ = true;
        acceptFlagged_ = true;
        bool taken = false;
        try {
            const int socket = Accept();
            taken = true;
            StartService(socket);
        } catch (...) {
            // No service for this connection; the failure is nobody's to report.
            if (!taken && !tookConnection_) {
                progressed = DropWaitingConnection();
            }
        }
    }
    if (OnClientContact) {
        try {
            OnClientContact(this);
        } catch (...) {
            // An event handler's failure does not stop the server.
        }
    }
    return progressed;
}

void TNMGeneralServer::StartService(int socket) {
    SocketGuard guard(socket);
    std::unique_ptr<TNMGeneralServer> object = CreateConnectionObject();
    object->AdoptSocket(guard.Get(), remoteAddress_, remotePort_);
    guard.Release();
    object->listener_ = this;
    bool handedOver = false;
    {
        std::lock_guard hold(ServedListLock);
        ServedList.push_back({std::move(object)});
        TNMGeneralServer* served = ServedList.back().Object.get();
        try {
            if (waitingServices_ > handedOver_.size()) {
                handedOver_.push_back(served);
                handedOver = true;
            } else {
                serviceThreads_.emplace_back();
                try {
                    serviceThreads_.back() = std::thread(&TNMGeneralServer::ServiceLoop, this,
                                                         served, std::prev(serviceThreads_.end()));
                } catch (...) {
                    serviceThreads_.pop_back();
                    throw;
                }
            }
        } catch (...) {
            // Releasing the object closes the connection.
            ServedList.pop_back();
            throw;
        }
    }
    // Outside the lock, so that the woken thread does not at once wait for it.
    if (handedOver) {
        serviceWake_.notify_one();
    }
}

// Takes the waiting connection that could not be served and closes it, so that it neither waits
// for ever nor wakes the accept thread again and again.
bool TNMGeneralServer::DropWaitingConnection() {
    int dropped = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    int error = errno;
    if (dropped < 0 && (error == EMFILE || error == ENFILE) && spareDescriptor_ >= 0) {
        // The spare descriptor makes room for just this one.
        close(spareDescriptor_);
        dropped = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        error = errno;
        spareDescriptor_ = OpenSpareDescriptor();
    }
    if (dropped >= 0) {
        close(dropped);
        return true;
    }
    // Nothing is waiting any more, or the connection is still there for want of resources.
    return error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED || error == EINTR;
}

// Serves connections one after another, waiting a while for the next one after each.
void TNMGeneralServer::ServiceLoop(TNMGeneralServer* object, ServiceThreads::iterator self) {
    std::unique_lock hold(ServedListLock, std::defer_lock);
    for (;;) {
        RunService(object);
        hold.lock();
        if (servicesEnding_ || waitingServices_ >= kMaxWaitingServices) {
            break;
        }
        ++waitingServices_;
        serviceWake_.wait_for(hold, kServiceIdleTime,
                              [this] { return !handedOver_.empty() || servicesEnding_; });
        --waitingServices_;
        // A connection handed over is served even when ending: its service was cancelled and
        // only has to release it.
        if (handedOver_.empty()) {
            break;
        }
        object = handedOver_.front();
        handedOver_.pop_front();
        hold.unlock();
    }
    // JoinServices may have taken this thread's handle already.
    const bool wakeAcceptThread = !servicesEnding_;
    if (self->joinable()) {
        finishedServices_.push_back(std::move(*self));
    }
    serviceThreads_.erase(self);
    // Only idle or surplus threads end, not one per connection: worth joining them soon.
    if (wakeAcceptThread && acceptWake_) {
        acceptWake_->Signal();
    }
}

void TNMGeneralServer::RunService(TNMGeneralServer* object) {
    try {
        object->Serve();
    } catch (...) {
        // A bad frame, a cancel or a failing handler ends this one service quietly.
    }
    Release(object);
}

void TNMGeneralServer::Release(TNMGeneralServer* object) {
    std::lock_guard serverLock(ServerLock());
    std::unique_ptr<TNMGeneralServer> released;
    {
        std::lock_guard hold(ServedListLock);
        for (auto served = ServedList.begin(); served != ServedList.end(); ++served) {
            if (served->Object.get() == object) {
                released = std::move(served->Object);
                ServedList.erase(served);
                break;
            }
        }
    }
    // Closes the server's end of the connection.
    released.reset();
}

void TNMGeneralServer::ReapFinishedServices() {
    std::vector<std::thread> finished;
    {
        std::lock_guard hold(ServedListLock);
        finished.swap(finishedServices_);
    }
    for (std::thread& thread : finished) {
        thread.join();
    }
}

void TNMGeneralServer::JoinServices() {
    {
        std::lock_guard hold(ServedListLock);
        servicesEnding_ = true;
    }
    serviceWake_.notify_all();
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard hold(ServedListLock);
            for (std::thread& thread : serviceThreads_) {
                if (thread.joinable()) {
                    threads.push_back(std::move(thread));
                }
            }
            for (std::thread& thread : finishedServices_) {
                threads.push_back(std::move(thread));
            }
            finishedServices_.clear();
        }
        if (threads.empty()) {
            return;
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
}
