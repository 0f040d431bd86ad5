// Preloaded into the real program by lock_failure.sh: the single-instance lock cannot be made
// (its bind is refused as a security module would refuse it), everything else works as usual.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
    static const auto real =
        reinterpret_cast<int (*)(int, const sockaddr*, socklen_t)>(dlsym(RTLD_NEXT, "bind"));
    constexpr char kLockName[] = "sonorite-instance-";
    const auto* local = reinterpret_cast<const sockaddr_un*>(address);
    if (address != nullptr && address->sa_family == AF_UNIX &&
        length > offsetof(sockaddr_un, sun_path) + sizeof kLockName && local->sun_path[0] == '\0' &&
        std::memcmp(local->sun_path + 1, kLockName, sizeof kLockName - 1) == 0) {
        errno = EACCES;
        return -1;
    }
    return real(fd, address, length);
}
