#include "logfile/LogExport.h"

#include "logfile/LogMarks.h"
#include "settings/ColorQt.h"
#include "text/Cp932Qt.h"

#include <QTextBlock>
#include <QTextDocument>

namespace sonorite {

std::string LogAsText(const QTextDocument& document) {
    QString text = document.toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToCp932(text);
}

std::vector<RtfRun> LogAsRtfRuns(const QTextDocument& document, int fallbackPointSize) {
    std::vector<RtfRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin() && !runs.empty()) {
            runs.back().text += '\n';
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const int size = format.hasProperty(QTextFormat::FontPointSize)
                                 ? static_cast<int>(format.fontPointSize())
                                 : fallbackPointSize;
            runs.push_back({ToCp932(fragment.text()), FromQColor(format.foreground().color()), size,
                            format.fontWeight() >= QFont::Bold});
        }
    }
    return runs;
}

HtmlPage LogAsHtmlPage(const QTextDocument& document, const HtmlLook& look) {
    HtmlPage page{look.title, look.background, look.textColor, look.pointSize, {}};
    HtmlMessage* message = nullptr;
    bool messageMarked = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool marked = block.blockFormat().hasProperty(kLogBlockKindProperty);
        const LogBlockKind kind = BlockKind(block);
        // A message goes on over the paragraphs marked as its continuation; paragraphs without
        // a mark run together into one system message.
        const bool continues =
            message != nullptr &&
            (marked ? messageMarked && message->kind == kind && !StartsMessage(block)
                    : !messageMarked);
        if (continues) {
            // The paragraph mark before this paragraph belongs to the part it ends.
            std::vector<HtmlRun>& part = !message->text.empty() || message->speaker.empty()
                                             ? message->text
                                             : message->speaker;
            if (part.empty()) {
                part.push_back({QString(), look.textColor, look.pointSize, false});
            }
            part.back().text += QLatin1Char('\n');
        } else {
            page.messages.push_back({kind, {}, {}});
            message = &page.messages.back();
            messageMarked = marked;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The speaker's part is the message's head; whatever follows it is text.
            const bool speaker = format.hasProperty(kLogSpeakerProperty) && message->text.empty();
            std::vector<HtmlRun>& runs = speaker ? message->speaker : message->text;
            const TColor color = format.hasProperty(QTextFormat::ForegroundBrush)
                                     ? FromQColor(format.foreground().color())
                                     : look.textColor;
            const int size = format.hasProperty(QTextFormat::FontPointSize)
                                 ? static_cast<int>(format.fontPointSize())
                                 : look.pointSize;
            runs.push_back({fragment.text(), color, size, format.fontWeight() >= QFont::Bold});
        }
    }
    return page;
}

} // namespace sonorite
