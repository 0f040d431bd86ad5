#pragma once

// A strict reader for the RTF our writer produces: it knows only the control words the writer
// may use and refuses anything else, so a message text that changed the document's structure
// shows up as a read failure or as different runs.

#include "settings/Color.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonorite::test {

struct ReadRun {
    std::string text;            // code page 932 bytes, '\n' for each paragraph mark
    std::optional<TColor> color; // nullopt: the reader's automatic colour
    int pointSize = 0;
    bool bold = false;

    bool SameFormat(const ReadRun& other) const {
        return color == other.color && pointSize == other.pointSize && bold == other.bold;
    }
    bool operator==(const ReadRun&) const = default;
};

struct RtfDocument {
    int codePage = 0;
    std::string fontName; // code page 932 bytes
    int fontCharset = -1;
    std::vector<std::optional<TColor>> colorTable;
    std::vector<ReadRun> runs; // adjacent runs of the same format merged
};

// nullopt with `error` set when the text is not a document of the expected shape.
std::optional<RtfDocument> ReadRtf(std::string_view rtf, std::string& error);

} // namespace sonorite::test
