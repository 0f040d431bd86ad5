#pragma once

// The log as an RTF document for ".RTF" saves: code page 932 text, one font, a colour table,
// sizes and bold runs.

#include "settings/Color.h"

#include <string>
#include <vector>

namespace sonorite {

struct RtfRun {
    std::string text; // code page 932 bytes; '\n' ends a paragraph
    TColor color;     // RGB 0x00BBGGRR; any other value is written as the reader's automatic colour
    int pointSize;
    bool bold;
};

// Every '\', '{', '}', control byte and byte of a double-byte character is escaped, so no text
// can change the document's structure.
std::string WriteRtf(const std::vector<RtfRun>& runs);

} // namespace sonorite
