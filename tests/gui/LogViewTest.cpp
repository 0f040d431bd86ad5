// The log's height limit: a log of more lines than Qt's text layout can hold counts as full, so
// that no peer can freeze the window with messages of nothing but line breaks.

#include "gui/LogView.h"

#include "chat/MessageLayout.h"
#include "logfile/LogMarks.h"
#include "util/AppError.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>

namespace {

// The height Qt's text layout takes for a page break (INT_MAX / 256 fixed-point units).
constexpr double kLayoutCliff = 8'388'607;

double LaidOutHeight(const QTextEdit& edit) {
    return edit.document()->documentLayout()->documentSize().height();
}

// A log with room for a few hundred lines.
struct SmallLog {
    QTextEdit edit;
    sonorite::LogView log{&edit, 0x3FFFFFFF, 3000};
    SmallLog() { edit.resize(585, 319); }
};

TEST(LogViewHeight, ALineThatWouldPassTheLimitIsRefusedAndTheLogKeptAsItWas) {
    SmallLog small;
    int added = 0;
    try {
        for (; added < 10000; ++added) {
            small.log.AddLine(QStringLiteral("line"));
        }
    } catch (const sonorite::AppError& error) {
        EXPECT_STREQ(error.what(), "RichEdit での行の挿入エラー");
    }
    ASSERT_GT(added, 20);
    ASSERT_LT(added, 10000);
    EXPECT_EQ(small.edit.document()->blockCount(), added + 1);
    EXPECT_LE(LaidOutHeight(small.edit), 3000);
}

TEST(LogViewHeight, TextAtTheCaretIsCutWhereTheHeightRunsOut) {
    SmallLog small;
    small.log.InsertAtCaret(QStringLiteral("start"));
    small.log.InsertAtCaret(QString(5000, QLatin1Char('\n')) + QStringLiteral("end"));
    const int blocks = small.edit.document()->blockCount();
    EXPECT_GT(blocks, 20);
    EXPECT_LT(blocks, 5000);
    EXPECT_FALSE(small.edit.toPlainText().endsWith(QStringLiteral("end")));
    EXPECT_LE(LaidOutHeight(small.edit), 3000);
    // Full now: nothing more goes in, the log stays as it is.
    small.log.InsertAtCaret(QStringLiteral("\nmore"));
    EXPECT_EQ(small.edit.document()->blockCount(), blocks);
}

TEST(LogViewHeight, AFullLogKeepsItsSizeWhenABiggerFontWouldNotFit) {
    SmallLog small;
    small.log.FormatWhole(std::nullopt, 10);
    try {
        for (;;) {
            small.log.AddLine(QStringLiteral("line"));
        }
    } catch (const sonorite::AppError&) {
    }
    small.log.FormatWhole(std::nullopt, 11); // a little bigger still fits
    EXPECT_EQ(small.log.FontSize(), 11);
    small.log.FormatWhole(std::nullopt, 40);
    EXPECT_EQ(small.log.FontSize(), 11);
    small.log.FormatWhole(std::nullopt, 8); // smaller always fits
    EXPECT_EQ(small.log.FontSize(), 8);
}

// What a peer sent to freeze the window: messages of 9999 line breaks, within the flood limit.
// The log fills, stays below the height Qt can lay out, and takes every later message at once
// (before, the sixtieth message took minutes and the window stood still).
TEST(LogViewHeight, MessagesOfNothingButLineBreaksFillTheLogWithoutFreezingIt) {
    QTextEdit edit;
    edit.resize(585, 319);
    edit.show();
    sonorite::LogView log(&edit, 0x3FFFFFFF);
    const std::string breaks(9999, '\n');
    for (int i = 0; i < 70; ++i) {
        try {
            log.Apply(sonorite::LayoutMessage("x", breaks), sonorite::MarksOfMessage("x"));
        } catch (const sonorite::AppError&) {
            // the full log drops the rest of the message
        }
    }
    const int blocks = edit.document()->blockCount();
    EXPECT_GT(blocks, 100000);
    EXPECT_LT(LaidOutHeight(edit), sonorite::kLogHeightLimit);
    EXPECT_LT(LaidOutHeight(edit) * 1.75, kLayoutCliff); // a bigger font still fits
}

} // namespace
