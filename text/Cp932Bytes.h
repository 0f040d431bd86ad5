#pragma once

// The byte classes of code page 932, for code that walks its bytes one character at a time
// without decoding them.

namespace sonorite {

// The first byte of a double-byte character.
inline bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that may follow a lead byte; some of them are ASCII ('\\' in ソ, 83 5C).
inline bool IsCp932TrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

} // namespace sonorite
