#pragma once

// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320), to tell a record that
// reached the disk whole from one that did not.

#include <cstdint>
#include <string_view>

namespace sonorite {

// `previous` continues a checksum over several pieces; start with 0.
uint32_t Crc32(std::string_view bytes, uint32_t previous = 0);

} // namespace sonorite
