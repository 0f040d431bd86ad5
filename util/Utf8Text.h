#pragma once

// UTF-8 as today's Windows editors save it, for files a player brings along.

#include <string>
#include <string_view>

namespace sonorite {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view bytes);

// UTF-8 to UTF-16; each ill-formed sequence becomes one U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);

// Appends one code point (a scalar value, at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// The code point of the UTF-16 text at `at`, moving `at` past it; a lone surrogate reads as
// U+FFFD.
char32_t NextUtf16CodePoint(std::u16string_view text, size_t& at);

} // namespace sonorite
