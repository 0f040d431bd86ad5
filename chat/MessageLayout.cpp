#include "chat/MessageLayout.h"

#include "text/Cp932Qt.h"
#include "text/TextToIntOrZero.h"
#include "transport/MessageFrame.h"

#include <QStringList>

namespace sonorite {

namespace {
const QString kFullWidthSpace = QStringLiteral("\u3000");
}

std::vector<LogOperation> LayoutMessage(const std::string& sender, const std::string& text) {
    using Op = LogOperation;
    const QString line = FromCp932(text);
    const std::optional<MessageKind> kind = KindOfSender(TextToIntOrZero(sender));
    if (!kind) {
        return {}; // no kind: nothing at all happens
    }
    switch (*kind) {
    case MessageKind::Chat: // the sender field is the name
        return {Op::CaretToEnd(), Op::SetBold(true),
                Op::AddSpeakerLine(QLatin1Char('[') + FromCp932(sender) + QStringLiteral("] ")),
                Op::SetBold(false), Op::InsertAtCaret(line)};
    case MessageKind::Dice:
        return {Op::CaretToEnd(), Op::SetBold(true),
                Op::AddSpeakerLine(QStringLiteral("<サイコロ>")), Op::SetBold(false),
                Op::InsertAtCaret(line)};
    case MessageKind::Narration:
    case MessageKind::Logout:
        return {Op::CaretToEnd(),  Op::AddLine(kFullWidthSpace), Op::SetBold(true),
                Op::AddLine(line), Op::SetBold(false),           Op::AddLine(kFullWidthSpace)};
    case MessageKind::Limited:
        return {Op::CaretToEnd(),
                Op::SetBold(true),
                Op::AddLine(kFullWidthSpace),
                Op::AddLine(QStringLiteral("<限定メッセージ>")),
                Op::AddLine(kFullWidthSpace + line),
                Op::SetBold(false),
                Op::AddLine(kFullWidthSpace)};
    }
    return {};
}

std::vector<QString>
PlainLogLines(const std::vector<std::pair<std::string, std::string>>& messages) {
    // The log's own rules: a line is added on a new paragraph unless the last one is empty,
    // text is inserted at the end, and received line breaks become paragraph breaks.
    const auto normalized = [](QString text) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    };
    // The live log always ends in its start-up lines, so the first message's line goes on a
    // paragraph of its own; a stand-in first line does the same here and is dropped at the end.
    QString log = QStringLiteral("-");
    for (const auto& [sender, text] : messages) {
        for (const LogOperation& operation : LayoutMessage(sender, text)) {
            if (operation.kind == LogOperation::Kind::AddLine) {
                const bool lastLineEmpty = log.endsWith(QLatin1Char('\n'));
                log += lastLineEmpty ? normalized(operation.text) + QLatin1Char('\n')
                                     : QLatin1Char('\n') + normalized(operation.text);
            } else if (operation.kind == LogOperation::Kind::InsertAtCaret) {
                log += normalized(operation.text);
            }
        }
    }
    const QStringList lines = log.split(QLatin1Char('\n'));
    return {std::next(lines.begin()), lines.end()};
}

bool IsShownKind(const std::string& sender) {
    return KindOfSender(TextToIntOrZero(sender)).has_value();
}

} // namespace sonorite
