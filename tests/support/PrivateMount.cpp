#include "tests/support/PrivateMount.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonorite::test {
namespace {

constexpr char kUnavailable = 'U';
constexpr char kFailed = 'F';
constexpr char kPassed = 'P';

void Report(int fd, char kind, const std::string& message) {
    const std::string payload = kind + message;
    size_t written = 0;
    while (written < payload.size()) {
        const ssize_t count = ::write(fd, payload.data() + written, payload.size() - written);
        if (count <= 0) {
            break;
        }
        written += static_cast<size_t>(count);
    }
}

// Gives up reading, writing and changing files whatever their permission bits say.
bool DropPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        data[CAP_TO_INDEX(capability)].permitted &= ~CAP_TO_MASK(capability);
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

[[noreturn]] void RunChild(int fd, const std::filesystem::path& mountPoint,
                           const MountOptions& options,
                           const std::function<void(const std::filesystem::path&)>& prepare,
                           const std::function<std::string(const std::filesystem::path&)>& check) {
    const auto unavailable = [fd](const char* step) {
        Report(fd, kUnavailable, std::string(step) + ": " + std::strerror(errno));
        ::_exit(0);
    };
    if (::unshare(CLONE_NEWNS) != 0) {
        unavailable("unshare(CLONE_NEWNS)");
    }
    // Keep our mounts from propagating back to the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        unavailable("making mounts private");
    }
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.tmpfsOptions.c_str()) != 0) {
        unavailable("mounting tmpfs");
    }
    try {
        prepare(mountPoint);
        if (options.readOnly &&
            ::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            unavailable("remounting read-only");
        }
        if (options.keepPermissionBits && !DropPermissionOverride()) {
            unavailable("giving up the permission override");
        }
        const std::string message = check(mountPoint);
        Report(fd, message.empty() ? kPassed : kFailed, message);
    } catch (const std::exception& error) {
        Report(fd, kFailed, std::string("exception: ") + error.what());
    }
    ::_exit(0);
}

} // namespace

ChildOutcome
RunWithPrivateTmpfs(const std::filesystem::path& mountPoint, const MountOptions& options,
                    const std::function<void(const std::filesystem::path&)>& prepare,
                    const std::function<std::string(const std::filesystem::path&)>& check) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {false, "pipe failed"};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {false, "fork failed"};
    }
    if (child == 0) {
        ::close(fds[0]);
        // A check that hangs must not hold the test for ever: the parent reads until we end.
        ::alarm(60);
        RunChild(fds[1], mountPoint, options, prepare, check);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    ssize_t count;
    while ((count = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<size_t>(count));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (report.empty()) {
        return {true, "the child ended without a report (status " + std::to_string(status) + ")"};
    }
    if (report[0] == kUnavailable) {
        return {false, report.substr(1)};
    }
    return {true, report.substr(1)};
}

} // namespace sonorite::test
