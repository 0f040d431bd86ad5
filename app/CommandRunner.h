#pragma once

#include <functional>

namespace sonorite {

// Runs a menu command so that nothing it throws reaches the event loop: the window's
// RunCommand, which shows an escaped error in the default error box.
using CommandRunner = std::function<void(const std::function<void()>& command)>;

} // namespace sonorite
