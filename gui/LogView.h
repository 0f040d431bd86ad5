#pragma once

#include "chat/MessageLayout.h"
#include "logfile/LogMarks.h"
#include "settings/Color.h"

#include <QColor>
#include <QString>
#include <QTextCharFormat>

#include <optional>
#include <vector>

class QTextCursor;
class QTextEdit;

namespace sonorite {

// The height, in pixels, past which the log counts as full. Qt lays a document out in
// fixed-point units and takes every height past about 8.4 million pixels for a page break: a
// change of a log that tall takes minutes, and a peer could freeze the window with messages of
// nothing but line breaks. Half of that leaves room for a bigger font or a narrower window.
inline constexpr double kLogHeightLimit = 4'000'000;

// The message log as the window changes it: text goes in at the end in the current insertion
// style (weight, colour, size), received line breaks become paragraph breaks, and the log never
// grows past its length limit, nor past the height limit as far as its lines and characters
// tell it (each character counted as wide as a full-width one). Every change of the log goes
// through here.
class LogView {
public:
    LogView(QTextEdit* edit, qsizetype lengthLimit, double heightLimit = kLogHeightLimit);

    void CaretToEnd();
    void SetBold(bool on);
    // A line on a paragraph of its own (the last one when it is empty). Throws AppError when the
    // log would grow past its limits.
    void AddLine(const QString& line);
    // Text at the caret, cut where the log reaches its limits.
    void InsertAtCaret(const QString& text);
    // Gives all of the log the colour and/or size; later text takes them too. A size that would
    // make the log taller than the layout can hold is not taken.
    void FormatWhole(std::optional<QColor> color, std::optional<int> pointSize);
    // The operations that show one received message, in order; the weight is normal after it.
    // The message's paragraphs get its kind, its speaker's part the key of the speaker's colour
    // (for the HTML log, and for the speaker colours).
    void Apply(const std::vector<LogOperation>& operations, const LogMessageMarks& marks);
    // Every speaker's name in a colour of its own, chosen for that background (RGB); with
    // nothing, in the log's text colour again. Names already in the log change too.
    void SetSpeakerColors(std::optional<TColor> background);

    // The insertion style's size in whole points (the document's when the style has none).
    int FontSize() const;

private:
    // The same on a cursor of the caller's, which is left where the text ends.
    void AddLineAt(QTextCursor& cursor, const QString& line);
    void InsertAt(QTextCursor& cursor, const QString& text);
    void AddSpeakerLineAt(QTextCursor& cursor, const QString& line, int64_t speakerKey);
    void ColorSpeakers();
    // Lines and the width of one character of the insertion style's font (`pointSize`, when
    // given, instead), and the log's width.
    struct TextMetrics {
        double lineSpacing;
        double characterWidth;
        double width;
        // The lines that many paragraphs and characters take, each character as wide as a
        // full-width one.
        double Lines(qsizetype paragraphs, qsizetype characters) const {
            return static_cast<double>(paragraphs) +
                   static_cast<double>(characters) * characterWidth / width;
        }
    };
    TextMetrics Metrics(std::optional<int> pointSize) const;
    // The log's height with `paragraphs` and `characters` more.
    double EstimatedHeight(qsizetype paragraphs, qsizetype characters,
                           std::optional<int> pointSize = std::nullopt) const;

    QTextEdit* edit_;
    qsizetype lengthLimit_;
    double heightLimit_;
    QTextCharFormat insertionFormat_;
    std::optional<TColor> speakerBackground_; // set while the speaker colours are on
};

} // namespace sonorite
