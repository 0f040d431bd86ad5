#pragma once

#include <QString>

#include <array>
#include <cstdint>

inline constexpr int PeerSlotCount = 5;

// The registered peers. Slots 0 to PeerCount - 1 are in use, without gaps, in the order of the
// dialog rows they came from; later slots are never read. Lives in memory only: empty at start.
struct PeerTable {
    std::array<QString, PeerSlotCount> PeerAddress;
    std::array<QString, PeerSlotCount> PeerName;
    std::int32_t PeerCount = 0;
};
