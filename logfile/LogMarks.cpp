#include "logfile/LogMarks.h"

#include "settings/SpeakerColor.h"
#include "text/TextToIntOrZero.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace sonorite {

LogBlockKind LogBlockKindOfMessage(int32_t kindNumber) {
    switch (kindNumber) {
    case 0:
        return LogBlockKind::Chat;
    case 1:
        return LogBlockKind::Dice;
    case 2:
        return LogBlockKind::Narration;
    case 3:
        return LogBlockKind::Limited;
    case 4:
        return LogBlockKind::Logout;
    default:
        return LogBlockKind::System;
    }
}

const char* LogBlockClasses(LogBlockKind kind) {
    switch (kind) {
    case LogBlockKind::Chat:
        return "msg chat";
    case LogBlockKind::Dice:
        return "msg dice";
    case LogBlockKind::Narration:
        return "msg narration";
    case LogBlockKind::Limited:
        return "msg limited";
    case LogBlockKind::Logout:
        return "msg system logout";
    case LogBlockKind::System:
        break;
    }
    return "msg system";
}

LogMessageMarks MarksOfMessage(std::string_view sender) {
    const LogBlockKind kind = LogBlockKindOfMessage(TextToIntOrZero(sender));
    return {kind,
            kind == LogBlockKind::Chat ? static_cast<int64_t>(SpeakerKey(sender)) : kNoSpeakerKey};
}

LogBlockKind BlockKind(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    if (!format.hasProperty(kLogBlockKindProperty)) {
        return LogBlockKind::System;
    }
    const int kind = format.intProperty(kLogBlockKindProperty);
    return kind >= 0 && kind <= static_cast<int>(LogBlockKind::Logout)
               ? static_cast<LogBlockKind>(kind)
               : LogBlockKind::System;
}

bool StartsMessage(const QTextBlock& block) {
    return block.blockFormat().boolProperty(kLogMessageStartProperty);
}

MessageBlocksMark::MessageBlocksMark(QTextDocument& document, LogBlockKind kind)
    : document_(document), kind_(kind) {
    // A message's first line goes to the log's last paragraph when that is empty, otherwise to
    // a new one after it.
    const QTextBlock last = document.lastBlock();
    firstBlock_ = last.length() <= 1 ? last.blockNumber() : last.blockNumber() + 1;
}

MessageBlocksMark::~MessageBlocksMark() {
    const QTextBlock first = document_.findBlockByNumber(firstBlock_);
    if (!first.isValid()) {
        return; // nothing of the message reached the log
    }
    // A new paragraph takes over the format of the one it was split from, so every paragraph of
    // the message is set, the first one last.
    QTextBlockFormat continued;
    continued.setProperty(kLogBlockKindProperty, static_cast<int>(kind_));
    continued.setProperty(kLogMessageStartProperty, false);
    QTextCursor cursor(&document_);
    if (first.next().isValid()) {
        cursor.setPosition(first.next().position());
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.mergeBlockFormat(continued);
    }
    QTextBlockFormat start = continued;
    start.setProperty(kLogMessageStartProperty, true);
    cursor.setPosition(first.position());
    cursor.mergeBlockFormat(start);
}

} // namespace sonorite
