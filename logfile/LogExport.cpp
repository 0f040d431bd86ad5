#include "logfile/LogExport.h"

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

} // namespace sonorite
