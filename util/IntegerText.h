#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sonorite {

// Reads a whole text as a signed 32-bit integer: leading spaces (code 32 only), an optional
// sign, decimal digits; or, without a sign, a hexadecimal prefix ("$", "x", "X", "0x", "0X")
// and up to 32 bits of hexadecimal digits, read as signed. Nothing may follow the digits.
// Length fields on the wire, sender fields and the settings' numbers are all read this way.
std::optional<int32_t> ParseInt32Text(std::string_view text);

} // namespace sonorite
