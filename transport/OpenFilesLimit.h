#pragma once

namespace sonorite {

// Raises this process's soft limit of open descriptors to its hard limit. Every connection in
// service costs descriptors, and the usual soft limit (1024) is reached long before the server's
// own bound on connections per address would protect the other peers. Returns the soft limit now
// in force, or -1 when it cannot be read.
long RaiseOpenFilesLimit();

} // namespace sonorite
