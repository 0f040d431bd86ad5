#pragma once

// What this program has opened on a home router, kept in a file in the settings folder from the
// moment the router grants it until it is removed. A program that ended without removing it (a
// crash, a power cut) finds it there at the next start and removes it then: a permanent
// mapping would otherwise forward the port to this machine for good.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace sonorite {

struct RouterOpening {
    enum class Kind { Mapping, Pinhole };
    Kind kind = Kind::Mapping;
    std::string method;     // Mapping: "UPnP" or "NAT-PMP"
    std::uint16_t port = 0; // Mapping: the outside port
    std::string address;    // Mapping: the LAN address it forwards to; Pinhole: the address
    std::string pinholeId;  // Pinhole: the router's name for it

    bool operator==(const RouterOpening&) const = default;
};

// One line per opening; a line that cannot be read is skipped.
std::string FormatRouterOpenings(const std::vector<RouterOpening>& openings);
std::vector<RouterOpening> ParseRouterOpenings(const std::string& text);

// Thread-safe. Without a file (empty path) it keeps the list in memory only.
class RouterRecord {
public:
    explicit RouterRecord(std::filesystem::path file = {});
    // The openings the file held when this object was made: left by an earlier run.
    std::vector<RouterOpening> LeftBehind() const;
    void Add(const RouterOpening& opening);
    void Remove(const RouterOpening& opening);
    std::vector<RouterOpening> Current() const;

private:
    void Save(); // with lock_ held
    const std::filesystem::path file_;
    mutable std::mutex lock_;
    std::vector<RouterOpening> leftBehind_;
    std::vector<RouterOpening> current_;
};

} // namespace sonorite
