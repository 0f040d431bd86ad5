#pragma once

#include "chat/MessageLayout.h"

#include <QColor>
#include <QString>
#include <QTextCharFormat>

#include <optional>
#include <vector>

class QTextEdit;

namespace sonorite {

// The message log as the window changes it: text goes in at the end in the current insertion
// style (weight, colour, size), received line breaks become paragraph breaks, and the log never
// grows past its length limit. Every change of the log goes through here.
class LogView {
public:
    LogView(QTextEdit* edit, qsizetype lengthLimit);

    void CaretToEnd();
    void SetBold(bool on);
    // A line on a paragraph of its own (the last one when it is empty). Throws AppError when the
    // log would grow past its limit.
    void AddLine(const QString& line);
    // Text at the caret, cut where the log reaches its limit.
    void InsertAtCaret(const QString& text);
    // Gives all of the log the colour and/or size; later text takes them too.
    void FormatWhole(std::optional<QColor> color, std::optional<int> pointSize);
    // The operations that show one received message, in order; the weight is normal after it.
    void Apply(const std::vector<LogOperation>& operations);

    // The insertion style's size in whole points (the document's when the style has none).
    int FontSize() const;
    void SetForeground(const QColor& color) { insertionFormat_.setForeground(color); }

private:
    QTextEdit* edit_;
    qsizetype lengthLimit_;
    QTextCharFormat insertionFormat_;
};

} // namespace sonorite
