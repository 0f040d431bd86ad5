#pragma once

// The one place where text crosses between Unicode (widgets) and code page 932 bytes
// (the wire, set.ini, name.txt and saved logs).

#include <string>
#include <string_view>

namespace sonorite {

// Unicode to code page 932. Characters that Linux input methods type in their JIS forms are
// sent as the code page 932 characters a Windows peer has for them (U+301C becomes 81 60, ...);
// anything else code page 932 cannot hold becomes '?'.
std::string EncodeCp932(std::u16string_view text);

// Code page 932 to Unicode. Bytes that are not valid code page 932 become U+FFFD; everything
// else is kept.
std::u16string DecodeCp932(std::string_view bytes);

} // namespace sonorite
