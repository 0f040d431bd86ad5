#include "gui/LogView.h"

#include "util/AppError.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace sonorite {

namespace {

// Received texts may end lines with CR LF (Windows peers) or CR alone; the log keeps one
// paragraph break for each.
QString NormalizeLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

LogView::LogView(QTextEdit* edit, qsizetype lengthLimit) : edit_(edit), lengthLimit_(lengthLimit) {
    insertionFormat_.setFontWeight(QFont::Normal);
}

void LogView::CaretToEnd() {
    QTextCursor cursor = edit_->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit_->setTextCursor(cursor);
}

void LogView::SetBold(bool on) {
    insertionFormat_.setFontWeight(on ? QFont::Bold : QFont::Normal);
}

void LogView::AddLine(const QString& line) {
    QTextDocument* document = edit_->document();
    const QString text = NormalizeLineBreaks(line);
    // characterCount() includes the document's closing paragraph mark.
    if (document->characterCount() - 1 + text.size() + 1 > lengthLimit_) {
        throw AppError("RichEdit での行の挿入エラー");
    }
    QTextCursor cursor = edit_->textCursor();
    cursor.movePosition(QTextCursor::End);
    if (document->lastBlock().length() <= 1) {
        cursor.insertText(text + QLatin1Char('\n'), insertionFormat_);
    } else {
        cursor.insertText(QLatin1Char('\n') + text, insertionFormat_);
    }
    edit_->setTextCursor(cursor);
}

void LogView::InsertAtCaret(const QString& text) {
    QTextCursor cursor = edit_->textCursor();
    const qsizetype room = lengthLimit_ - (edit_->document()->characterCount() - 1) +
                           (cursor.selectionEnd() - cursor.selectionStart());
    cursor.insertText(NormalizeLineBreaks(text).left(std::max<qsizetype>(room, 0)),
                      insertionFormat_);
    edit_->setTextCursor(cursor);
}

void LogView::FormatWhole(std::optional<QColor> color, std::optional<int> pointSize) {
    QTextCharFormat format;
    if (color) {
        format.setForeground(*color);
        insertionFormat_.setForeground(*color);
    }
    if (pointSize) {
        format.setFontPointSize(*pointSize);
        insertionFormat_.setFontPointSize(*pointSize);
    }
    QTextCursor cursor(edit_->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    CaretToEnd();
}

void LogView::Apply(const std::vector<LogOperation>& operations) {
    insertionFormat_.setFontWeight(QFont::Normal);
    // A weight left bold by a message cut short (a full log) must not leak into the next one.
    struct NormalWeightAfter {
        QTextCharFormat& format;
        ~NormalWeightAfter() { format.setFontWeight(QFont::Normal); }
    } normalAfter{insertionFormat_};
    for (const LogOperation& operation : operations) {
        switch (operation.kind) {
        case LogOperation::Kind::CaretToEnd:
            CaretToEnd();
            break;
        case LogOperation::Kind::SetBold:
            SetBold(operation.bold);
            break;
        case LogOperation::Kind::AddLine:
            AddLine(operation.text);
            break;
        case LogOperation::Kind::InsertAtCaret:
            InsertAtCaret(operation.text);
            break;
        }
    }
}

int LogView::FontSize() const {
    if (insertionFormat_.hasProperty(QTextFormat::FontPointSize)) {
        return static_cast<int>(insertionFormat_.fontPointSize());
    }
    const QFont base = edit_->document()->defaultFont();
    if (base.pointSizeF() > 0) {
        return static_cast<int>(base.pointSizeF());
    }
    return base.pixelSize() * 72 / 96; // the design font is given in pixels
}

} // namespace sonorite
