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

namespace {

// Hands each message to `take` as soon as it is complete; the message is reused afterwards.
void ReadHtmlMessages(const QTextDocument& document, const HtmlLook& look,
                      const std::function<void(const HtmlMessage&)>& take) {
    HtmlMessage message;
    bool started = false;
    bool messageMarked = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool marked = block.blockFormat().hasProperty(kLogBlockKindProperty);
        const LogBlockKind kind = BlockKind(block);
        // A message goes on over the paragraphs marked as its continuation; paragraphs without
        // a mark run together into one system message.
        const bool continues =
            started && (marked ? messageMarked && message.kind == kind && !StartsMessage(block)
                               : !messageMarked);
        if (continues) {
            // The paragraph mark before this paragraph belongs to the part it ends.
            std::vector<HtmlRun>& part =
                !message.text.empty() || message.speaker.empty() ? message.text : message.speaker;
            if (part.empty()) {
                part.push_back({QString(), look.textColor, look.pointSize, false});
            }
            part.back().text += QLatin1Char('\n');
        } else {
            if (started) {
                take(message);
            }
            started = true;
            message.kind = kind;
            message.speaker.clear();
            message.text.clear();
            messageMarked = marked;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The speaker's part is the message's head; whatever follows it is text.
            const bool speaker = format.hasProperty(kLogSpeakerProperty) && message.text.empty();
            std::vector<HtmlRun>& runs = speaker ? message.speaker : message.text;
            const TColor color = format.hasProperty(QTextFormat::ForegroundBrush)
                                     ? FromQColor(format.foreground().color())
                                     : look.textColor;
            const int size = format.hasProperty(QTextFormat::FontPointSize)
                                 ? static_cast<int>(format.fontPointSize())
                                 : look.pointSize;
            runs.push_back({fragment.text(), color, size, format.fontWeight() >= QFont::Bold});
        }
    }
    if (started) {
        take(message);
    }
}

HtmlPage PageOf(const HtmlLook& look) {
    return {look.title, look.background, look.textColor, look.pointSize, {}};
}

} // namespace

HtmlPage LogAsHtmlPage(const QTextDocument& document, const HtmlLook& look) {
    HtmlPage page = PageOf(look);
    ReadHtmlMessages(document, look,
                     [&page](const HtmlMessage& message) { page.messages.push_back(message); });
    return page;
}

std::string LogAsHtml(const QTextDocument& document, const HtmlLook& look) {
    // Japanese text takes three bytes a character in UTF-8; each line adds its markup.
    const size_t expected = 3 * static_cast<size_t>(document.characterCount()) +
                            200 * static_cast<size_t>(document.blockCount());
    HtmlWriter writer(PageOf(look), expected);
    ReadHtmlMessages(document, look,
                     [&writer](const HtmlMessage& message) { writer.Add(message); });
    return writer.Finish();
}

} // namespace sonorite
