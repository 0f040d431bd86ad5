#include "gui/LogView.h"

#include "settings/ColorQt.h"
#include "settings/SpeakerColor.h"
#include "util/AppError.h"

#include <QFontMetricsF>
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

LogView::LogView(QTextEdit* edit, qsizetype lengthLimit, double heightLimit)
    : edit_(edit), lengthLimit_(lengthLimit), heightLimit_(heightLimit) {
    insertionFormat_.setFontWeight(QFont::Normal);
}

LogView::TextMetrics LogView::Metrics(std::optional<int> pointSize) const {
    QFont font = edit_->document()->defaultFont();
    if (pointSize) {
        font.setPointSize(std::max(*pointSize, 1));
    } else if (insertionFormat_.hasProperty(QTextFormat::FontPointSize) &&
               insertionFormat_.fontPointSize() > 0) {
        font.setPointSizeF(insertionFormat_.fontPointSize());
    }
    const QFontMetricsF metrics(font);
    // Before the window is laid out the view may still be tiny: the log's own design width then.
    constexpr double kNarrowest = 200;
    return {metrics.lineSpacing(), metrics.horizontalAdvance(QChar(0x3042)),
            std::max<double>(edit_->viewport()->width(), kNarrowest)};
}

double LogView::EstimatedHeight(qsizetype paragraphs, qsizetype characters,
                                std::optional<int> pointSize) const {
    const QTextDocument* document = edit_->document();
    const TextMetrics metrics = Metrics(pointSize);
    return metrics.Lines(document->blockCount() + paragraphs,
                         document->characterCount() + characters) *
           metrics.lineSpacing;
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
    QTextCursor cursor = edit_->textCursor();
    AddLineAt(cursor, line);
    edit_->setTextCursor(cursor);
}

void LogView::InsertAtCaret(const QString& text) {
    QTextCursor cursor = edit_->textCursor();
    InsertAt(cursor, text);
    edit_->setTextCursor(cursor);
}

void LogView::AddLineAt(QTextCursor& cursor, const QString& line) {
    QTextDocument* document = edit_->document();
    const QString text = NormalizeLineBreaks(line);
    // characterCount() includes the document's closing paragraph mark.
    if (document->characterCount() - 1 + text.size() + 1 > lengthLimit_ ||
        EstimatedHeight(text.count(QLatin1Char('\n')) + 1, text.size() + 1) > heightLimit_) {
        throw AppError("RichEdit での行の挿入エラー");
    }
    cursor.movePosition(QTextCursor::End);
    if (document->lastBlock().length() <= 1) {
        cursor.insertText(text + QLatin1Char('\n'), insertionFormat_);
    } else {
        cursor.insertText(QLatin1Char('\n') + text, insertionFormat_);
    }
}

void LogView::InsertAt(QTextCursor& cursor, const QString& text) {
    const qsizetype room = lengthLimit_ - (edit_->document()->characterCount() - 1) +
                           (cursor.selectionEnd() - cursor.selectionStart());
    QString inserted = NormalizeLineBreaks(text).left(std::max<qsizetype>(room, 0));
    if (EstimatedHeight(inserted.count(QLatin1Char('\n')), inserted.size()) > heightLimit_) {
        // Cut where the height runs out.
        const TextMetrics metrics = Metrics(std::nullopt);
        double left = (heightLimit_ - EstimatedHeight(0, 0)) / metrics.lineSpacing;
        qsizetype fits = 0;
        for (; fits < inserted.size(); ++fits) {
            left -= metrics.Lines(inserted[fits] == QLatin1Char('\n') ? 1 : 0, 1);
            if (left < 0) {
                break;
            }
        }
        inserted.truncate(fits);
    }
    cursor.insertText(inserted, insertionFormat_);
}

void LogView::FormatWhole(std::optional<QColor> color, std::optional<int> pointSize) {
    QTextCharFormat format;
    if (color) {
        format.setForeground(*color);
        insertionFormat_.setForeground(*color);
    }
    // The limit for new text leaves room for growing what is there by a half and more; a log
    // that would grow past that keeps its size.
    constexpr double kGrowthRoom = 1.75;
    if (pointSize && *pointSize > FontSize() &&
        EstimatedHeight(0, 0, pointSize) > heightLimit_ * kGrowthRoom) {
        pointSize.reset();
    }
    if (pointSize) {
        format.setFontPointSize(*pointSize);
        insertionFormat_.setFontPointSize(*pointSize);
    }
    QTextCursor cursor(edit_->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    if (color && speakerBackground_) {
        ColorSpeakers(); // the names keep their own colours
    }
    CaretToEnd();
}

void LogView::AddSpeakerLineAt(QTextCursor& cursor, const QString& line, int64_t speakerKey) {
    struct Restore {
        QTextCharFormat& format;
        QTextCharFormat saved;
        ~Restore() { format = saved; }
    } restore{insertionFormat_, insertionFormat_};
    insertionFormat_.setProperty(kLogSpeakerProperty, static_cast<qint64>(speakerKey));
    if (speakerKey >= 0 && speakerBackground_) {
        insertionFormat_.setForeground(
            ToQColor(SpeakerColor(static_cast<uint32_t>(speakerKey), *speakerBackground_)));
    }
    AddLineAt(cursor, line);
}

void LogView::SetSpeakerColors(std::optional<TColor> background) {
    if (background == speakerBackground_) {
        return;
    }
    speakerBackground_ = background;
    ColorSpeakers();
}

void LogView::ColorSpeakers() {
    QTextDocument* document = edit_->document();
    QTextCursor cursor(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            const QVariant key = format.property(kLogSpeakerProperty);
            if (!key.isValid() || key.toLongLong() < 0) {
                continue;
            }
            if (speakerBackground_) {
                format.setForeground(ToQColor(
                    SpeakerColor(static_cast<uint32_t>(key.toLongLong()), *speakerBackground_)));
            } else if (insertionFormat_.hasProperty(QTextFormat::ForegroundBrush)) {
                // Off, a name is in the colour the rest of the log has.
                format.setForeground(insertionFormat_.foreground());
            } else {
                format.clearForeground();
            }
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

void LogView::Apply(const std::vector<LogOperation>& operations, const LogMessageMarks& marks) {
    insertionFormat_.setFontWeight(QFont::Normal);
    if (operations.empty()) {
        return; // nothing shown: the caret and any selection stay as they are
    }
    // Marked however far the rendering gets.
    const MessageBlocksMark mark(*edit_->document(), marks.kind);
    // The whole message is one edit of the document, laid out once, and the caret is placed
    // (and scrolled into view) once, where the message ends or where a full log stopped it. A
    // weight left bold by a message cut short must not leak into the next one.
    struct OneEdit {
        QTextEdit& edit;
        QTextCharFormat& format;
        QTextCursor cursor;
        OneEdit(QTextEdit& e, QTextCharFormat& f) : edit(e), format(f), cursor(e.textCursor()) {
            cursor.beginEditBlock();
        }
        ~OneEdit() {
            cursor.endEditBlock();
            edit.setTextCursor(cursor);
            format.setFontWeight(QFont::Normal);
        }
    } edit{*edit_, insertionFormat_};
    for (const LogOperation& operation : operations) {
        switch (operation.kind) {
        case LogOperation::Kind::CaretToEnd:
            edit.cursor.movePosition(QTextCursor::End);
            break;
        case LogOperation::Kind::SetBold:
            SetBold(operation.bold);
            break;
        case LogOperation::Kind::AddLine:
            if (operation.speaker) {
                AddSpeakerLineAt(edit.cursor, operation.text, marks.speakerKey);
            } else {
                AddLineAt(edit.cursor, operation.text);
            }
            break;
        case LogOperation::Kind::InsertAtCaret:
            InsertAt(edit.cursor, operation.text);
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
