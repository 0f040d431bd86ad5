#pragma once

// A router found by UPnP IGD (SSDP search, then SOAP calls to its WAN connection service).

#include "router/RouterGateway.h"

#include <chrono>
#include <memory>

namespace sonorite {

// Searches for `wait` (the library cannot be interrupted sooner); nullptr when no Internet
// Gateway Device answers.
std::unique_ptr<RouterGateway> FindUpnpGateway(std::chrono::milliseconds wait);

} // namespace sonorite
