#pragma once

// What each part of the log document is, for the saved HTML log. The window marks every
// paragraph of a message with the message's kind (a block property) and the speaker's part of
// its first line (a character property). Neither shows on screen, in the text or the RTF save,
// or in what the copy command puts on the clipboard.

#include <QTextFormat>

#include <cstdint>
#include <string_view>

class QTextBlock;
class QTextDocument;

namespace sonorite {

// The kinds of the log's paragraphs. System: the log's start-up lines and anything not
// rendered from a message.
enum class LogBlockKind { System = 0, Chat = 1, Dice = 2, Narration = 3, Limited = 4, Logout = 5 };

// The kind number a message's sender field names (0 chat, 1 dice, 2 narration, 3 limited,
// 4 logout); System for any other number.
LogBlockKind LogBlockKindOfMessage(int32_t kindNumber);

// The class names of a message of that kind in the HTML log.
const char* LogBlockClasses(LogBlockKind kind);

// Block properties: the kind, and whether the paragraph is a message's first.
inline constexpr int kLogBlockKindProperty = QTextFormat::UserProperty + 0x534E;
inline constexpr int kLogMessageStartProperty = kLogBlockKindProperty + 1;
// Character property of the speaker's part (a chat line's "[name] ", a dice line's mark): the
// key its colour is chosen by, or kNoSpeakerKey where no name is coloured.
inline constexpr int kLogSpeakerProperty = kLogBlockKindProperty + 2;
inline constexpr int64_t kNoSpeakerKey = -1;

// What the window marks for one received message: its kind, and for a chat line the key its
// speaker's colour is chosen by (the hash of the name's bytes; kNoSpeakerKey otherwise).
struct LogMessageMarks {
    LogBlockKind kind = LogBlockKind::System;
    int64_t speakerKey = kNoSpeakerKey;
};

// The marks of a message by its sender field, as received.
LogMessageMarks MarksOfMessage(std::string_view sender);

LogBlockKind BlockKind(const QTextBlock& block);
bool StartsMessage(const QTextBlock& block);

// Marks the paragraphs one message fills: from the one its first line goes to, to the end of
// the log. Made before the message is rendered; marks when it goes, so a rendering that stops
// half way (a full log) is marked as far as it got.
class MessageBlocksMark {
public:
    MessageBlocksMark(QTextDocument& document, LogBlockKind kind);
    ~MessageBlocksMark();
    MessageBlocksMark(const MessageBlocksMark&) = delete;
    MessageBlocksMark& operator=(const MessageBlocksMark&) = delete;

private:
    QTextDocument& document_;
    LogBlockKind kind_;
    int firstBlock_;
};

} // namespace sonorite
