#include "util/StopFlag.h"

#include <cerrno>
#include <poll.h>

namespace sonorite {

void StopFlag::Raise() noexcept {
    raised_.store(true);
    wake_.Signal(); // never drained: every later poll sees it
}

bool StopFlag::WaitFor(std::chrono::milliseconds duration) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + duration;
    while (!Raised()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wait{Descriptor(), POLLIN, 0};
        const int timeout = left.count() > 3600000 ? 3600000 : static_cast<int>(left.count());
        if (::poll(&wait, 1, timeout) < 0 && errno != EINTR) {
            return Raised();
        }
    }
    return true;
}

} // namespace sonorite
