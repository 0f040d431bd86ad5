#include "transport/GeneralServer.h"

#include "util/WakeSignal.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::mutex& ServerLock() {
    static std::mutex lock;
    return lock;
}

namespace {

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

// A reset leaves nothing behind on this side, not even the wait of an orderly close.
void CloseByReset(SocketGuard& socket) {
    const linger abortive{1, 0};
    setsockopt(socket.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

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
    Bind();
}

void TNMGeneralServer::StartAccepting() {
    if (acceptThread_.joinable() || shutDown_) {
        return;
    }
    Listen();
    acceptWake_ = std::make_unique<sonorite::WakeSignal>();
    services_ = std::make_unique<sonorite::ServiceThreads>(sonorite::ServiceThreads::Settings{},
                                                           [this] { acceptWake_->Signal(); });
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
    if (services_) {
        services_->Shutdown();
    }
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
        services_->JoinEnded();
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
    const sonorite::IpAddress peer = remoteAddress_;
    const sonorite::IpAddress address = peer.Network();
    {
        std::lock_guard hold(ServedListLock);
        // Only this thread adds connections, so the count cannot grow before this one is added.
        const auto served = servedPerAddress_.find(address);
        if (served != servedPerAddress_.end() && served->second >= limits_.PerAddress) {
            CloseByReset(guard);
            return;
        }
    }
    if (AdmitConnection && !AdmitConnection(peer)) {
        CloseByReset(guard);
        return;
    }
    std::unique_ptr<TNMGeneralServer> object = CreateConnectionObject();
    object->AdoptSocket(guard.Get(), peer, remotePort_);
    guard.Release();
    object->listener_ = this;
    object->SetSilenceLimit(limits_.Silence);
    TNMGeneralServer* served = object.get();
    // Goes after the lock, if the service cannot start: destroying it closes the connection.
    std::unique_ptr<TNMGeneralServer> notServed;
    std::lock_guard hold(ServedListLock);
    ServedList.push_back({std::move(object)});
    ++servedPerAddress_[address];
    // Under the lock, so that a connection counted in service has its thread.
    try {
        services_->Run([this, served] { RunService(served); });
    } catch (...) {
        notServed = std::move(ServedList.back().Object);
        ServedList.pop_back();
        UncountAddress(address);
        throw;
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

void TNMGeneralServer::RunService(TNMGeneralServer* object) {
    try {
        object->Serve();
    } catch (...) {
        // A bad frame, a cancel, a silent client or a failing handler ends this one service
        // quietly.
    }
    Release(object);
}

void TNMGeneralServer::Release(TNMGeneralServer* object) {
    std::lock_guard serverLock(ServerLock());
    // Closes the server's end of the connection.
    TakeOutOfService(object).reset();
}

std::unique_ptr<TNMGeneralServer> TNMGeneralServer::TakeOutOfService(TNMGeneralServer* object) {
    std::lock_guard hold(ServedListLock);
    for (auto served = ServedList.begin(); served != ServedList.end(); ++served) {
        if (served->Object.get() == object) {
            std::unique_ptr<TNMGeneralServer> taken = std::move(served->Object);
            ServedList.erase(served);
            UncountAddress(taken->remoteAddress_.Network());
            return taken;
        }
    }
    return nullptr;
}

void TNMGeneralServer::UncountAddress(const sonorite::IpAddress& address) {
    const auto count = servedPerAddress_.find(address);
    if (count != servedPerAddress_.end() && --count->second == 0) {
        servedPerAddress_.erase(count);
    }
}
