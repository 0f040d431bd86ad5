#pragma once

// The log as the saved files hold it: plain text (code page 932, lines separated by CR LF), the
// runs of an RTF document (every stretch of equal colour, size and weight) and the messages of
// an HTML page.

#include "logfile/HtmlWriter.h"
#include "logfile/RtfWriter.h"

#include <functional>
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

// What the window knows beyond the document: the page's title, the log's background, and the
// colour and size of text that has none of its own.
struct HtmlLook {
    QString title;
    TColor background = clWhite; // RGB
    TColor textColor = clBlack;  // RGB
    int pointSize = 10;
};

// The paragraphs grouped into the messages they were rendered from (paragraphs not rendered
// from a message, such as the start-up lines, are system messages), each message split into its
// speaker's part and its text.
HtmlPage LogAsHtmlPage(const QTextDocument& document, const HtmlLook& look);

// The same page written as it is read, message by message.
std::string LogAsHtml(const QTextDocument& document, const HtmlLook& look);

} // namespace sonorite
