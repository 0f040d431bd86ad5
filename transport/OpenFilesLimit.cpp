#include "transport/OpenFilesLimit.h"

#include <climits>
#include <fstream>
#include <sys/resource.h>

namespace sonorite {
namespace {

// An unlimited hard limit cannot be the soft one: the kernel caps descriptors at nr_open.
rlim_t HighestSettable(rlim_t hard) {
    if (hard != RLIM_INFINITY) {
        return hard;
    }
    rlim_t ceiling = 0;
    std::ifstream("/proc/sys/fs/nr_open") >> ceiling;
    return ceiling > 0 ? ceiling : 1048576;
}

long AsLong(rlim_t value) {
    return value > static_cast<rlim_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(value);
}

} // namespace

long RaiseOpenFilesLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    const rlim_t wanted = HighestSettable(limit.rlim_max);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) {
        return AsLong(limit.rlim_cur);
    }
    const rlim_t previous = limit.rlim_cur;
    limit.rlim_cur = wanted;
    return AsLong(setrlimit(RLIMIT_NOFILE, &limit) == 0 ? wanted : previous);
}

} // namespace sonorite
