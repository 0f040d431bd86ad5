#pragma once

// The log as the saved files hold it: plain text (code page 932, lines separated by CR LF) and
// the runs of an RTF document (every stretch of equal colour, size and weight).

#include "logfile/RtfWriter.h"

#include <string>
#include <vector>

class QTextDocument;

namespace sonorite {

std::string LogAsText(const QTextDocument& document);

// A run without its own size takes fallbackPointSize, the log's base size.
std::vector<RtfRun> LogAsRtfRuns(const QTextDocument& document, int fallbackPointSize);

inline std::string LogAsRtf(const QTextDocument& document, int fallbackPointSize) {
    return WriteRtf(LogAsRtfRuns(document, fallbackPointSize));
}

} // namespace sonorite
