#pragma once

// Loopback addresses for the tests and the benchmarks.

#include <netinet/in.h>

namespace support {

// 127.0.0.1 with the given port.
sockaddr_in LoopbackAddress(int port);

// A port on 127.0.0.1 that was free a moment ago: the system's pick for a socket bound and
// closed again.
int FreeLoopbackPort();

// A socket listening on 127.0.0.1 at a port the system picks (written to `port`), or -1.
int ListenOnLoopback(int backlog, int& port);

} // namespace support
