#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonorite {

// Turns a host name into an IPv4 address. Connection objects use one to look up names that are
// not addresses in dotted form; tests give them one that never answers or answers what they say.
class HostResolver {
public:
    // The first IPv4 address of the name in network byte order, or nothing when it has none.
    using Completion = std::function<void(std::optional<std::uint32_t> address)>;

    virtual ~HostResolver() = default;

    // Starts looking up `name` and returns at once. `done` is called at most once, on any thread,
    // possibly before Lookup returns and possibly long after the caller stopped waiting, so it
    // owns everything it touches.
    virtual void Lookup(const std::string& name, Completion done) = 0;
};

// The system's resolver (hosts file, DNS, ...). Each lookup runs on a helper thread of its own,
// because the system call can neither be bounded nor interrupted; a caller that gives up leaves
// the thread to finish on its own and drop its answer.
std::shared_ptr<HostResolver> SystemHostResolver();

// The standard IPv4 text conversion: one to four dotted parts, each decimal, octal (leading 0)
// or hexadecimal (leading 0x). Gives the address in network byte order. The all-ones address
// cannot be told from a failure, so "255.255.255.255" gives nothing and is looked up as a name.
std::optional<std::uint32_t> ParseDottedAddress(const std::string& text);

} // namespace sonorite
