#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sonorite {

// Reads a whole text as a signed 32-bit integer: leading spaces (code 32 only), an optional
// sign, decimal digits; or, without a sign, a hexadecimal prefix ("$", "x", "X", "0x", "0X")
// and up to 32 bits of hexadecimal digits, read as signed. Nothing may follow the digits.
std::optional<int32_t> ParseInt32Text(std::string_view text);

} // namespace sonorite

// The value of the text, or 0 when it is no number. The kind of a message is read this way
// from its sender field, and names that read as a non-zero number are refused when sending.
int32_t TextToIntOrZero(std::string_view text);
