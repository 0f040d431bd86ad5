#pragma once

// How a received message shows in the log: its sender field names its kind (chat line, dice,
// narration, limited message, logout), and each kind has its own sequence of log operations.
// The window applies the sequence; deciding it needs no widgets.

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace sonorite {

struct LogOperation {
    enum class Kind { CaretToEnd, SetBold, AddLine, InsertAtCaret };
    Kind kind = Kind::CaretToEnd;
    bool bold = false; // SetBold only
    QString text;      // AddLine and InsertAtCaret only
    // AddLine only: the line is the speaker's part of the message (a chat line's "[name] ", a
    // dice line's mark), which the HTML log keeps apart and the speaker colours colour.
    bool speaker = false;

    static LogOperation CaretToEnd() { return {Kind::CaretToEnd, false, {}, false}; }
    static LogOperation SetBold(bool on) { return {Kind::SetBold, on, {}, false}; }
    static LogOperation AddLine(QString line) {
        return {Kind::AddLine, false, std::move(line), false};
    }
    static LogOperation AddSpeakerLine(QString line) {
        return {Kind::AddLine, false, std::move(line), true};
    }
    static LogOperation InsertAtCaret(QString text) {
        return {Kind::InsertAtCaret, false, std::move(text), false};
    }
    bool operator==(const LogOperation&) const = default;
};

// The operations that show one message, both fields as received (code page 932); none for a
// sender field that names no kind.
std::vector<LogOperation> LayoutMessage(const std::string& sender, const std::string& text);

// The plain text lines a log holding only these messages (sender and text fields, as received)
// would show, as the log's plain-text form has them.
std::vector<QString>
PlainLogLines(const std::vector<std::pair<std::string, std::string>>& messages);

// Whether the sender field names a kind that is shown (and so may ask for attention).
bool IsShownKind(const std::string& sender);

} // namespace sonorite
