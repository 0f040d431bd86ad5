#include "app/InstanceLock.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

InstanceLock::InstanceLock(std::string name) : name_(std::move(name)) {}

InstanceLock::~InstanceLock() {
    Release();
}

InstanceLock::Outcome InstanceLock::TryTake() {
    if (socket_ >= 0) {
        return Outcome::Taken;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = errno;
        return Outcome::Failed;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace: no file, nothing to clean.
    const std::string abstractName = "sonorite-instance-" + name_;
    const size_t length = std::min(abstractName.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, abstractName.data(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        const int error = errno;
        ::close(fd);
        // Only a name in use means another copy; anything else is a failure to say so.
        if (error == EADDRINUSE) {
            return Outcome::HeldByAnother;
        }
        error_ = error;
        return Outcome::Failed;
    }
    socket_ = fd;
    return Outcome::Taken;
}

void InstanceLock::Release() {
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}
