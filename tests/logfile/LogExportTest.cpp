#include "logfile/LogExport.h"

#include "tests/logfile/RtfReader.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace sonorite {
namespace {

class LogExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "log_export_test";
        static char* argv[] = {name, nullptr};
        if (QGuiApplication::instance() == nullptr) {
            new QGuiApplication(argc, argv); // lives for the whole program
        }
    }

    // A log of two messages: a bold red name in 12 points, a plain line without its own size,
    // then a bold dice header on a new line.
    static void FillLog(QTextDocument& document) {
        QTextCursor cursor(&document);
        QTextCharFormat name;
        name.setFontWeight(QFont::Bold);
        name.setForeground(QColor(255, 0, 0));
        name.setFontPointSize(12);
        cursor.insertText(QStringLiteral("[太郎] "), name);
        QTextCharFormat plain;
        plain.setForeground(QColor(0, 0, 0));
        cursor.insertText(QStringLiteral("やあ{\\}"), plain);
        QTextCharFormat header = name;
        header.setForeground(QColor(0, 0, 255));
        cursor.insertText(QStringLiteral("\n<サイコロ>"), header);
    }
};

TEST_F(LogExportTest, TextIsCodePage932WithCrLfBetweenLines) {
    QTextDocument document;
    FillLog(document);
    EXPECT_EQ(LogAsText(document), "[\x91\xBE\x98\x59] \x82\xE2\x82\xA0{\\}\r\n"
                                   "<\x83\x54\x83\x43\x83\x52\x83\x8D>");
}

TEST_F(LogExportTest, RtfHoldsEveryRunWithItsBoldColourAndSize) {
    QTextDocument document;
    FillLog(document);
    std::string error;
    const auto read = test::ReadRtf(LogAsRtf(document, 10), error);
    ASSERT_TRUE(read) << error;
    const std::vector<test::ReadRun> expected = {
        {"[\x91\xBE\x98\x59] ", clRed, 12, true},
        {"\x82\xE2\x82\xA0{\\}\n", clBlack, 10, false},
        {"<\x83\x54\x83\x43\x83\x52\x83\x8D>", clBlue, 12, true},
    };
    EXPECT_EQ(read->runs, expected);
}

TEST_F(LogExportTest, AnEmptyLogIsAnEmptyText) {
    QTextDocument document;
    EXPECT_EQ(LogAsText(document), "");
    EXPECT_TRUE(LogAsRtfRuns(document, 10).empty());
}

} // namespace
} // namespace sonorite
