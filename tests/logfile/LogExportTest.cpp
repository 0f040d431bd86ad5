/*
 * Builds small rich-text logs in memory and checks their export as code page 932 text, as RTF and
 * as an HTML page. One fixture fills a document with three formatted runs, and the RTF made from
 * it is judged by reading it back with ReadRtf. A second fixture, built on the first, adds
 * messages the way the log window does, inserting their text while a MessageBlocksMark is alive.
 * The mark goes out of scope before the export, which is then expected to group the paragraphs
 * into those messages.
 */
#include "logfile/LogExport.h"

#include "logfile/LogMarks.h"
#include "tests/logfile/RtfReader.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace sonorite {
namespace {

class LogExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QGuiApplication keeps hold of argc and argv, so they are static and outlive this
        // function.
        static int argc = 1;
        static char name[] = "log_export_test";
        static char* argv[] = {name, nullptr};
        // This runs for each suite, including the derived one, and Qt allows a single application
        // object, so the second call must find the first object and keep it.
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
        // No point size is set here, so the RTF export has to use the size passed to it.
        cursor.insertText(QStringLiteral("やあ{\\}"), plain);
        QTextCharFormat header = name;
        header.setForeground(QColor(0, 0, 255));
        cursor.insertText(QStringLiteral("\n<サイコロ>"), header);
    }
};

TEST_F(LogExportTest, TextIsCodePage932WithCrLfBetweenLines) {
    QTextDocument document;
    FillLog(document);
    // The one paragraph break becomes "\r\n" and nothing follows the last line. 太 is 91 BE and 郎
    // is 98 59; the braces and the backslash pass unchanged.
    EXPECT_EQ(LogAsText(document), "[\x91\xBE\x98\x59] \x82\xE2\x82\xA0{\\}\r\n"
                                   "<\x83\x54\x83\x43\x83\x52\x83\x8D>");
}

TEST_F(LogExportTest, RtfHoldsEveryRunWithItsBoldColourAndSize) {
    QTextDocument document;
    FillLog(document);
    std::string error;
    const auto read = test::ReadRtf(LogAsRtf(document, 10), error);
    ASSERT_TRUE(read) << error;
    // The break between the paragraphs belongs to the plain run before it, although FillLog
    // inserted it with the header's format. That run's size of 10 is the second argument of
    // LogAsRtf.
    const std::vector<test::ReadRun> expected = {
        {"[\x91\xBE\x98\x59] ", clRed, 12, true},
        {"\x82\xE2\x82\xA0{\\}\n", clBlack, 10, false},
        {"<\x83\x54\x83\x43\x83\x52\x83\x8D>", clBlue, 12, true},
    };
    EXPECT_EQ(read->runs, expected);
}

TEST_F(LogExportTest, AnEmptyLogIsAnEmptyText) {
    QTextDocument document;
    // A new QTextDocument already holds one empty paragraph, which must not turn into a line break
    // or a run.
    EXPECT_EQ(LogAsText(document), "");
    EXPECT_TRUE(LogAsRtfRuns(document, 10).empty());
}

// The log as the window renders it: start-up lines, then messages whose paragraphs are marked
// with their kind and whose speaker's part carries the speaker property.
class HtmlExportTest : public LogExportTest {
protected:
    QTextDocument document;
    // Declared after document, because members are initialised in that order.
    QTextCursor cursor{&document};
    QTextCharFormat plain;

    // No mark is alive here, so these two paragraphs are expected back as one System message.
    void SetUp() override {
        plain.setForeground(QColor(0, 0, 0));
        plain.setFontPointSize(10);
        cursor.insertText(QStringLiteral("date\nソノリテ"), plain);
    }

    // A new line as the window adds it: on the last paragraph when that is empty.
    void AddLine(const QString& text, const QTextCharFormat& format) {
        cursor.movePosition(QTextCursor::End);
        // QTextBlock::length() counts the paragraph separator, so an empty paragraph has length 1.
        if (document.lastBlock().length() <= 1) {
            // The trailing break opens a further empty paragraph, so what is inserted next lands
            // below this line, as with "[b] \n" and "two".
            cursor.insertText(text + QLatin1Char('\n'), format);
        } else {
            cursor.insertText(QLatin1Char('\n') + text, format);
        }
    }

    void Message(LogBlockKind kind, const QString& speaker, const QString& text) {
        MessageBlocksMark mark(document, kind);
        QTextCharFormat head = plain;
        head.setFontWeight(QFont::Bold);
        head.setProperty(kLogSpeakerProperty, qint64{7});
        AddLine(speaker, head);
        cursor.insertText(text, plain);
    }

    static QString Text(const std::vector<HtmlRun>& runs) {
        QString text;
        for (const HtmlRun& run : runs) {
            text += run.text;
        }
        return text;
    }
};

TEST_F(HtmlExportTest, ParagraphsAreGroupedIntoTheirMessagesWithSpeakerAndText) {
    Message(LogBlockKind::Chat, QStringLiteral("[太郎] "), QStringLiteral("やあ\nまた"));
    Message(LogBlockKind::Dice, QStringLiteral("<サイコロ>"), QStringLiteral("4"));
    // A text ending with a line break leaves an empty paragraph, which the next message takes.
    Message(LogBlockKind::Chat, QStringLiteral("[a] "), QStringLiteral("one\n"));
    Message(LogBlockKind::Chat, QStringLiteral("[b] "), QStringLiteral("two"));
    {
        // The inner scope ends the mark before the export. A paragraph holding one full-width
        // space has length 2, so AddLine takes it as filled and starts a new one.
        MessageBlocksMark mark(document, LogBlockKind::Narration);
        AddLine(QStringLiteral("　"), plain);
        AddLine(QStringLiteral("夜"), plain);
        AddLine(QStringLiteral("　"), plain);
    }
    const HtmlPage page = LogAsHtmlPage(document, {QStringLiteral("t"), clWhite, clBlack, 10});
    struct Expected {
        LogBlockKind kind;
        QString speaker;
        QString text;
    };
    const std::vector<Expected> expected = {
        {LogBlockKind::System, QString(), QStringLiteral("date\nソノリテ")},
        {LogBlockKind::Chat, QStringLiteral("[太郎] "), QStringLiteral("やあ\nまた")},
        {LogBlockKind::Dice, QStringLiteral("<サイコロ>"), QStringLiteral("4")},
        {LogBlockKind::Chat, QStringLiteral("[a] "), QStringLiteral("one")},
        // The name went on the empty paragraph with a break after it, as the window shows it.
        {LogBlockKind::Chat, QStringLiteral("[b] \n"), QStringLiteral("two")},
        {LogBlockKind::Narration, QString(), QStringLiteral("　\n夜\n　")},
    };
    // Stops the test on a mismatch, since the loop indexes both lists by i.
    ASSERT_EQ(page.messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(page.messages[i].kind, expected[i].kind) << i;
        EXPECT_EQ(Text(page.messages[i].speaker), expected[i].speaker) << i;
        EXPECT_EQ(Text(page.messages[i].text), expected[i].text) << i;
    }
    EXPECT_TRUE(page.messages[1].speaker.front().bold);
    EXPECT_FALSE(page.messages[1].text.front().bold);
}

TEST_F(HtmlExportTest, AMessageCutShortIsMarkedAsFarAsItGot) {
    try {
        MessageBlocksMark mark(document, LogBlockKind::Limited);
        AddLine(QStringLiteral("　"), plain);
        AddLine(QStringLiteral("<限定メッセージ>"), plain);
        // The throw leaves the block while the mark is alive, so its destructor runs during
        // unwinding; the two lines already added must still come back as one Limited message.
        throw std::runtime_error("the log is full");
    } catch (const std::runtime_error&) {
    }
    const HtmlPage page = LogAsHtmlPage(document, {});
    ASSERT_EQ(page.messages.size(), 2u);
    EXPECT_EQ(page.messages[1].kind, LogBlockKind::Limited);
    EXPECT_EQ(Text(page.messages[1].text), QStringLiteral("　\n<限定メッセージ>"));
}

TEST_F(HtmlExportTest, TheMarksChangeNeitherTheTextNorTheRtf) {
    QTextDocument unmarked;
    QTextCursor other(&unmarked);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    other.insertText(QStringLiteral("date\nソノリテ"), plain);
    other.insertText(QStringLiteral("\n[太郎] "), bold);
    other.insertText(QStringLiteral("やあ"), plain);
    Message(LogBlockKind::Chat, QStringLiteral("[太郎] "), QStringLiteral("やあ"));
    EXPECT_EQ(LogAsText(document), LogAsText(unmarked));
    EXPECT_EQ(LogAsRtf(document, 10), LogAsRtf(unmarked, 10));
}

TEST_F(HtmlExportTest, TextWithoutAColourOfItsOwnTakesTheLogsTextColour) {
    QTextCharFormat uncoloured;
    // This goes on the same paragraph as "ソノリテ", so there is still one message and "x" is its last
    // run. The page's size 9 differs from the 10 of the other runs, which shows where the value
    // came from.
    cursor.insertText(QStringLiteral("x"), uncoloured);
    const HtmlPage page = LogAsHtmlPage(document, {QString(), clWhite, 0x00123456, 9});
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages[0].text.back().color, 0x00123456);
    EXPECT_EQ(page.messages[0].text.back().pointSize, 9);
}

} // namespace
} // namespace sonorite
