#pragma once

// The log as one self-contained HTML5 page for ".html" saves: UTF-8, no script and nothing
// fetched from elsewhere. Every message is one <div> with the class names of its kind, holding
// a "speaker" <span> (a chat line's name, a dice line's mark) and a "text" <span>. Colours,
// weights and sizes are written on the elements themselves, so the page keeps its look where a
// site strips style sheets; the small style sheet adds only spacing.

#include "logfile/LogMarks.h"
#include "settings/Color.h"

#include <QString>

#include <string>
#include <vector>

namespace sonorite {

struct HtmlRun {
    QString text; // '\n' ends a line
    TColor color; // RGB 0x00BBGGRR
    int pointSize;
    bool bold;
};

struct HtmlMessage {
    LogBlockKind kind = LogBlockKind::System;
    std::vector<HtmlRun> speaker;
    std::vector<HtmlRun> text;
};

struct HtmlPage {
    QString title;
    TColor background = clWhite; // RGB
    TColor textColor = clBlack;  // RGB
    int pointSize = 10;
    std::vector<HtmlMessage> messages;
};

// Writes the page message by message, so a long log is never held twice over. Every text is
// escaped: markup characters and quotes become references, a control character its visible sign
// from Unicode's control pictures (␁ for U+0001), since the log shows such a character as a box
// and HTML allows none of them.
class HtmlWriter {
public:
    // The page's head and look from `page` (its messages are not written); `expectedBytes`
    // reserves room for the whole page.
    HtmlWriter(const HtmlPage& page, size_t expectedBytes);
    // A message with neither speaker nor text is left out.
    void Add(const HtmlMessage& message);
    std::string Finish();

private:
    std::string out_;
    int pointSize_;
};

std::string WriteHtml(const HtmlPage& page);

} // namespace sonorite
